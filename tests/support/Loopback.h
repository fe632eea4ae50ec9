#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace quorlo::test
{

/** Drives an audio processor headless with its own output fed back as its input:
    each block's output channel 0 passes through a filter and a delay of whole
    blocks and becomes input channel 0 of a later block, as a cable from the
    interface's output through a device back to its input would.
*/
class Loopback
{
public:
    using Filter = std::function<float (float)>;

    /** delayBlocks >= 1: the output of block j arrives as the input of block j + delayBlocks. */
    Loopback (juce::AudioProcessor& processor, double sampleRate, int blockSize,
              int delayBlocks = 1, Filter filter = {}, int numInputs = 1, int numOutputs = 1);

    /** Sets the channel layout, rate and block size and calls prepareToPlay. */
    void prepare();

    /** Runs one block; returns the processor's output channel 0 for it. */
    const std::vector<float>& runBlock();

    /** Runs blocks until the predicate holds after a block, at most maxBlocks.
        Returns the number of blocks run, or -1 when the predicate never held.
    */
    int runUntil (const std::function<bool()>& done, int maxBlocks);

    void runBlocks (int count);

    /** Replaces the filter, e.g. to cut the return path in the middle of a run. */
    void setFilter (Filter newFilter) { filter = std::move (newFilter); }

    /** The samples of every block run so far, output channel 0, when recording is on. */
    std::vector<float> recordedOutput;
    bool recordOutput = false;

    int blocksRun() const noexcept { return blockCount; }

private:
    juce::AudioProcessor& processor;
    double sampleRate;
    int blockSize, delayBlocks, numInputs, numOutputs;
    Filter filter;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> returnLine;   // filtered outputs waiting to arrive
    std::vector<float> lastOutput;
    int blockCount = 0;
};

} // namespace quorlo::test
