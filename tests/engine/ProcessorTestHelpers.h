#pragma once

#include "engine/PluginProcessor.h"

#include <functional>
#include <vector>

namespace quorlo::test
{

/** Sets a parameter to a value in its own unit, as a control would. */
inline void setParameter (PluginProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** A copy of the live table, taken as the window takes it. */
inline ResponseTable copyLiveTable (PluginProcessor& p)
{
    const juce::SpinLock::ScopedLockType lock (p.liveTableLock);
    return p.liveTable;
}

/** A state block in the processor's format around the given XML text. */
inline juce::MemoryBlock blockWithXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

inline void switchOn (PluginProcessor& p, bool sweep = true)
{
    p.generatorOnFlag = true;
    p.sweepingFlag = sweep;
}

/** A return path that delays by a number of samples, which may change while it runs
    (a longer path then repeats what it held, a shorter one skips some): use it as a
    Loopback filter, after any other filter it wraps.
*/
class DelayLine
{
public:
    explicit DelayLine (int maxDelaySamples, std::function<float (float)> inner = {})
        : ring ((size_t) maxDelaySamples + 1, 0.0f), filter (std::move (inner)) {}

    void setDelay (int samples) { delay = juce::jlimit (0, (int) ring.size() - 1, samples); }

    float operator() (float x)
    {
        ring[write] = filter ? filter (x) : x;
        const auto read = (write + ring.size() - (size_t) delay) % ring.size();
        write = (write + 1) % ring.size();
        return ring[read];
    }

private:
    std::vector<float> ring;
    std::function<float (float)> filter;
    size_t write = 0;
    int delay = 0;
};

} // namespace quorlo::test
