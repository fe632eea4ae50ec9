/*
 * Keeps the per-channel level state that the meters draw from. measureBlock() on the audio thread
 * turns each block into a peak, an RMS, a clip flag and an overall maximum. decayLevelsIfDue() on
 * the message thread feeds silent steps once blocks stop arriving. The getters read single atomics
 * or the RMS ring. resize() must run before measuring starts, because it builds the rings that
 * pushSquaredRms() and readRms() index; both threads read the injected clock.
 */
#include "level_meter/LevelMeterSource.h"

#include <cmath>
#include <limits>

namespace lumetra
{

// These checks make the build fail unless every shared field is lock-free, so the audio thread can
// never block on an atomic's hidden lock.
static_assert (std::atomic<float>::is_always_lock_free, "levels must be lock-free");
static_assert (std::atomic<double>::is_always_lock_free, "RMS history must be lock-free");
static_assert (std::atomic<juce::int64>::is_always_lock_free, "times must be lock-free");
static_assert (std::atomic<std::size_t>::is_always_lock_free, "ring position must be lock-free");
static_assert (std::atomic<bool>::is_always_lock_free, "clip flag must be lock-free");

//==============================================================================
LevelMeterSource::ChannelLevels::ChannelLevels() = default;

// Atomics cannot be copied, so each value is copied through load(). The ring is not shared: the
// copy gets its own silent ring of 8 entries.
LevelMeterSource::ChannelLevels::ChannelLevels (const ChannelLevels& other)
    : maxLevel (other.maxLevel.load()),
      maxOverallLevel (other.maxOverallLevel.load()),
      clipFlag (other.clipFlag.load()),
      reductionLevel (other.reductionLevel.load()),
      holdUntilMs (other.holdUntilMs.load())
{
    // Copies only happen while the channel array is reshaped, and resize() then gives
    // every record its proper ring.
    resetHistory (8);
}

void LevelMeterSource::ChannelLevels::resetHistory (std::size_t rmsWindow)
{
    // An array new of atomics leaves the values uninitialised, hence the zeroing loop. With a
    // window of 0 there is no ring at all, and singleSquaredRms holds the last block instead.
    squaredRmsHistory.reset (rmsWindow > 0 ? new std::atomic<double>[rmsWindow] : nullptr);
    historyLength = rmsWindow;

    for (std::size_t i = 0; i < rmsWindow; ++i)
        squaredRmsHistory[i] = 0.0;

    singleSquaredRms = 0.0;
    // Keeps the write position inside the new ring, e.g. position 7 with a new length of 5 becomes
    // 2. For a length of 0 or 1 it is always 0.
    historyWritePos = rmsWindow > 1 ? historyWritePos.load() % rmsWindow : 0;
}

void LevelMeterSource::ChannelLevels::applyPeak (float peak, juce::int64 nowMs, juce::int64 holdTimeMs) noexcept
{
    // A peak at or above the held one raises it and restarts the hold. A lower peak only replaces
    // it once the hold has run out. For example, with 0.8 held until 1500 ms, a peak of 0.3 at
    // 1400 is ignored, but the same peak at 1600 becomes the new held value.
    if (peak >= maxLevel.load())
    {
        maxLevel = juce::jmin (peak, 1.0f);
        holdUntilMs = nowMs + holdTimeMs;
    }
    else if (nowMs > holdUntilMs.load())
    {
        maxLevel = juce::jmin (peak, 1.0f);
    }
}

void LevelMeterSource::ChannelLevels::pushSquaredRms (double value) noexcept
{
    if (historyLength > 0)
    {
        // A decay step may race a block here; each writer stores a position it loaded
        // plus one, so the position always stays inside the ring.
        const auto pos = historyWritePos.load() % historyLength;
        squaredRmsHistory[pos] = value;
        historyWritePos = (pos + 1) % historyLength;
    }
    else
    {
        singleSquaredRms = value;
    }
}

float LevelMeterSource::ChannelLevels::readRms() const noexcept
{
    if (historyLength == 0)
        return (float) std::sqrt (singleSquaredRms.load());

    // Takes the square root of the mean of the squared block RMS values. For example, a ring of
    // 0.25, 0.25, 0, 0 reads sqrt(0.125), about 0.354.
    float sum = 0.0f;

    for (std::size_t i = 0; i < historyLength; ++i)
        sum = (float) ((double) sum + squaredRmsHistory[i].load());

    return std::sqrt (sum / (float) historyLength);
}

//==============================================================================
LevelMeterSource::LevelMeterSource()
    : clock ([] { return juce::Time::currentTimeMillis(); })
{
}

LevelMeterSource::~LevelMeterSource()
{
    // Clearing the master reference turns every juce::WeakReference to this source into null, so a
    // meter that outlives it reads nothing.
    masterReference.clear();
}

std::size_t LevelMeterSource::rmsWindowFor (double sampleRate, int blockSize) noexcept
{
    if (blockSize <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 0;

    // For example, 48000 Hz with 512-sample blocks gives 9.375, truncated to a ring of 9.
    const auto blocks = sampleRate * 0.1 / (double) blockSize;

    // A ring longer than this would be absurd; the clamp also keeps the conversion defined.
    constexpr auto maxWindow = (double) std::numeric_limits<int>::max();
    return (std::size_t) juce::jmin (blocks, maxWindow);
}

void LevelMeterSource::resize (std::size_t numChannels, std::size_t rmsWindow)
{
    channels.resize (numChannels);

    for (auto& c : channels)
        c.resetHistory (rmsWindow);
}

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    // The same timestamp drives the hold and lastUpdateMs, so a decay step treats this block as
    // fresh.
    const auto nowMs = now();
    lastUpdateMs = nowMs;

    const auto numSamples = buffer.getNumSamples();
    // Only channels present in both the buffer and the source are measured; jmax guards against a
    // negative channel count.
    const auto numToMeasure = juce::jmin ((std::size_t) juce::jmax (0, buffer.getNumChannels()), channels.size());

    for (std::size_t i = 0; i < numToMeasure; ++i)
    {
        auto& c = channels[i];
        const auto peak = buffer.getMagnitude ((int) i, 0, numSamples);
        const auto rms = buffer.getRMSLevel ((int) i, 0, numSamples);

        // The flag describes this block alone and is overwritten by the next one.
        c.clipFlag = (double) peak > clipThreshold || (double) rms > clipThreshold;
        c.maxOverallLevel = std::fmax (c.maxOverallLevel.load(), peak);
        c.applyPeak (peak, nowMs, holdTimeMs);

        // The RMS is capped at 1.0 before squaring, so every ring entry lies between 0 and 1.
        const auto limitedRms = (double) juce::jmin (rms, 1.0f);
        c.pushSquaredRms (limitedRms * limitedRms);
    }
}

void LevelMeterSource::decayLevelsIfDue() noexcept
{
    const auto nowMs = now();
    const auto sinceLast = nowMs - lastUpdateMs.load();

    if (sinceLast < decayIntervalMs)   // also covers a clock that stepped backwards
        return;

    // Resetting the time spaces silent steps 100 ms apart. Each step pushes one zero into the
    // ring, so the RMS reaches 0 after as many steps as the ring is long.
    lastUpdateMs = nowMs;

    for (auto& c : channels)
    {
        c.clipFlag = false;
        // fmax against 0 lifts the -100 left by clearMaxOverallLevels() back to 0.
        c.maxOverallLevel = std::fmax (c.maxOverallLevel.load(), 0.0f);
        c.applyPeak (0.0f, nowMs, holdTimeMs);
        c.pushSquaredRms (0.0);
        c.reductionLevel = 1.0f;
    }
}

float LevelMeterSource::getMaxLevel (int channel) const
{
    // Going through unsigned int turns a negative channel into a huge index, e.g. -1 into
    // 4294967295, so at() throws instead of wrapping.
    return channels.at ((std::size_t) (unsigned int) channel).maxLevel.load();
}

float LevelMeterSource::getMaxOverallLevel (int channel) const
{
    return channels.at ((std::size_t) (unsigned int) channel).maxOverallLevel.load();
}

float LevelMeterSource::getRMSLevel (int channel) const
{
    return channels.at ((std::size_t) (unsigned int) channel).readRms();
}

float LevelMeterSource::getReductionLevel (int channel) const noexcept
{
    // This uses the same cast as the other getters, but an unknown channel returns -1 instead of
    // throwing.
    if ((std::size_t) (unsigned int) channel < channels.size())
        return channels[(std::size_t) channel].reductionLevel.load();

    return -1.0f;
}

bool LevelMeterSource::getClipFlag (int channel) const
{
    return channels.at ((std::size_t) (unsigned int) channel).clipFlag.load();
}

void LevelMeterSource::clearMaxOverallLevels() noexcept
{
    for (auto& c : channels)
        c.maxOverallLevel = -100.0f;
}

void LevelMeterSource::clearClipFlags() noexcept
{
    for (auto& c : channels)
        c.clipFlag = false;
}

void LevelMeterSource::setClock (Clock newClock)
{
    // A null clock asserts in debug builds; in release builds it is ignored and the previous clock
    // stays.
    jassert (newClock != nullptr);

    if (newClock != nullptr)
        clock = std::move (newClock);
}

} // namespace lumetra
