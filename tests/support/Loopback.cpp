/*
 * Runs a processor block by block, writing each block's output channel 0 into a ring of
 * delayBlocks slots, which comes back as input channel 0 that many blocks later.
 */
#include "support/Loopback.h"

namespace quorlo::test
{

// The delay is clamped to at least 1. The ring starts zero-filled, so the first delayBlocks blocks
// receive silence.
Loopback::Loopback (juce::AudioProcessor& p, double rate, int size, int delay, Filter f, int ins, int outs)
    : processor (p), sampleRate (rate), blockSize (size), delayBlocks (juce::jmax (1, delay)),
      numInputs (ins), numOutputs (outs), filter (std::move (f)),
      buffer (juce::jmax (1, juce::jmax (ins, outs)), size),
      returnLine ((size_t) delayBlocks, std::vector<float> ((size_t) size, 0.0f)),
      lastOutput ((size_t) size, 0.0f)
{
}

void Loopback::prepare()
{
    processor.setPlayConfigDetails (numInputs, numOutputs, sampleRate, blockSize);
    // This must run before runBlock, since processBlock expects a prepared processor.
    processor.prepareToPlay (sampleRate, blockSize);
}

const std::vector<float>& Loopback::runBlock()
{
    // The oldest entry of the return line arrives now.
    const auto slot = (size_t) (blockCount % delayBlocks);
    // Example with a delay of 3: block 0 reads slot 0 (zeros) and writes its output there, and
    // block 3 reads it back.
    buffer.clear();

    if (numInputs > 0)
        std::copy (returnLine[slot].begin(), returnLine[slot].end(), buffer.getWritePointer (0));

    processor.processBlock (buffer, midi);

    const float* out = buffer.getReadPointer (0);
    std::copy (out, out + blockSize, lastOutput.begin());

    if (recordOutput)
        recordedOutput.insert (recordedOutput.end(), out, out + blockSize);

    auto& back = returnLine[slot];
    // The filter applies only to the return path; the returned and recorded samples are
    // unfiltered.
    for (int i = 0; i < blockSize; ++i)
        back[(size_t) i] = filter ? filter (out[i]) : out[i];

    ++blockCount;
    return lastOutput;
}

int Loopback::runUntil (const std::function<bool()>& done, int maxBlocks)
{
    for (int i = 1; i <= maxBlocks; ++i)
    {
        runBlock();
        // The count includes the block after which the predicate held, so holding after the third
        // block returns 3.
        if (done())
            return i;
    }

    return -1;
}

void Loopback::runBlocks (int count)
{
    for (int i = 0; i < count; ++i)
        runBlock();
}

} // namespace quorlo::test
