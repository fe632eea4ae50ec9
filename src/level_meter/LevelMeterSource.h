#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace lumetra
{

/** The level state of one multichannel signal, for the level meters.

    The audio thread feeds it one block at a time with measureBlock(); the meters read it on
    the message thread and call decayLevelsIfDue() after each paint, so the levels fall back
    to silence once no block has arrived for 100 ms.

    Per channel it keeps a peak held for 500 ms, the largest peak since the last reset, a clip
    flag for the last block, a gain-reduction value and a ring of the squared RMS of the most
    recent blocks, from which the displayed RMS is formed.

    Every field that both threads touch is atomic; measureBlock() takes no lock and allocates
    nothing. resize() reshapes the channels and must never overlap any other call.
*/
class LevelMeterSource
{
public:
    /** Milliseconds of the wall clock; replaceable so that tests can control time. */
    using Clock = std::function<juce::int64()>;

    LevelMeterSource();
    ~LevelMeterSource();

    /** Number of whole blocks in 100 ms (truncated), the ring length to pass to resize().
        Gives 0 when a block lasts longer than 100 ms or the arguments make no sense
        (a block size of 0 or less, a sample rate that is not positive and finite).
    */
    static std::size_t rmsWindowFor (double sampleRate, int blockSize) noexcept;

    /** Sets the channel count and the RMS ring length, and clears every ring.
        Channels that stay keep their levels. Message thread only, never while measuring.
    */
    void resize (std::size_t numChannels, std::size_t rmsWindow);

    /** Measures one block into every channel that both the buffer and this source have.
        Audio thread; never allocates, never waits.
    */
    void measureBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Takes one step towards silence when no block or decay step came in the last 100 ms. */
    void decayLevelsIfDue() noexcept;

    int getNumChannels() const noexcept { return (int) channels.size(); }

    /** The held peak, 0 to 1. Throws std::out_of_range for a channel it doesn't have. */
    float getMaxLevel (int channel) const;

    /** The largest block peak since the last reset (not limited to 1.0). */
    float getMaxOverallLevel (int channel) const;

    /** The RMS over the ring of recent blocks, or of the last block when the ring is empty. */
    float getRMSLevel (int channel) const;

    /** The gain-reduction factor (1.0 = none); -1.0 for a channel it doesn't have. */
    float getReductionLevel (int channel) const noexcept;

    /** True when the last measured block's peak or RMS was above 0.98. */
    bool getClipFlag (int channel) const;

    /** Resets every channel's largest peak to -100.0 until the next block or decay step. */
    void clearMaxOverallLevels() noexcept;

    void clearClipFlags() noexcept;

    /** Replaces the clock (juce::Time::currentTimeMillis by default). Set it before the
        source is used from more than one thread; it is called from both threads.
    */
    void setClock (Clock newClock);

    static constexpr juce::int64 decayIntervalMs = 100;
    static constexpr double clipThreshold = 0.98;

private:
    /** The state of one channel. */
    struct ChannelLevels
    {
        ChannelLevels();
        ChannelLevels (const ChannelLevels& other);
        ChannelLevels& operator= (const ChannelLevels&) = delete;

        /** Replaces the ring by rmsWindow entries of silence. */
        void resetHistory (std::size_t rmsWindow);

        /** Lets the held peak follow a new peak seen at the given time. */
        void applyPeak (float peak, juce::int64 nowMs, juce::int64 holdTimeMs) noexcept;

        /** Stores the squared RMS of one block (or of a decay step) in the ring. */
        void pushSquaredRms (double value) noexcept;

        float readRms() const noexcept;

        std::atomic<float> maxLevel { 0.0f };
        std::atomic<float> maxOverallLevel { 0.0f };
        std::atomic<bool> clipFlag { false };
        std::atomic<float> reductionLevel { 1.0f };
        std::atomic<juce::int64> holdUntilMs { 0 };
        std::unique_ptr<std::atomic<double>[]> squaredRmsHistory;
        std::size_t historyLength = 0;
        std::atomic<double> singleSquaredRms { 0.0 };
        std::atomic<std::size_t> historyWritePos { 0 };
    };

    juce::int64 now() const { return clock(); }

    JUCE_DECLARE_WEAK_REFERENCEABLE (LevelMeterSource)

    std::vector<ChannelLevels> channels;
    const juce::int64 holdTimeMs = 500;
    std::atomic<juce::int64> lastUpdateMs { 0 };
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterSource)
};

} // namespace lumetra
