#pragma once

#include "engine/PluginProcessor.h"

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

} // namespace quorlo::test
