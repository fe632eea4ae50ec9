/*
 * Tests PluginHolder::CallbackMaxSizeEnforcer, which stands before an inner device callback and
 * cuts each device block into chunks no longer than the buffer size given to prepare or taken from
 * the device at start. RecordingCallback keeps each forwarded call's counts and channel pointers,
 * so a test can check the chunk lengths and that each chunk points into the device's own buffers
 * at the right offset. ChunkWriter writes its chunk index into the output without allocating,
 * showing which chunk covered each sample. Each test sets the size and channel counts first,
 * either through prepare or through audioDeviceAboutToStart on a fake device.
 */
#include "host/PluginHolder.h"
#include "support/AllocationCounter.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/** Records every call it receives. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    struct Call
    {
        int numIns, numOuts, numSamples;
        // The pointer arrays belong to the caller for the length of the call only, so their
        // entries are copied; the tests compare addresses, not samples.
        std::vector<const float*> ins;
        std::vector<float*> outs;
    };

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // This push_back allocates, so the allocation test uses ChunkWriter instead.
        calls.push_back ({ numIns, numOuts, numSamples,
                           std::vector<const float*> (in, in + numIns),
                           std::vector<float*> (out, out + numOuts) });
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::vector<Call> calls;
    int starts = 0, stops = 0;
};

/** Buffers for a device block of a given size and channel count. */
struct DeviceBlock
{
    // Each channel holds at least one sample, so data() gives a real buffer even for the
    // zero-sample case.
    DeviceBlock (int numIns, int numOuts, int numSamples)
        : inputs ((size_t) numIns, std::vector<float> ((size_t) juce::jmax (1, numSamples))),
          outputs ((size_t) numOuts, std::vector<float> ((size_t) juce::jmax (1, numSamples)))
    {
        // The pointers are taken once both outer vectors are complete; neither is resized
        // afterwards, so they stay valid.
        for (auto& c : inputs)  inPointers.push_back (c.data());
        for (auto& c : outputs) outPointers.push_back (c.data());
    }

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
};

/** Writes the index of each chunk into its output, allocating nothing. */
struct ChunkWriter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOuts; ++ch)
            std::fill (out[ch], out[ch] + numSamples, (float) chunk);

        // Counts the chunks, so the allocation test can confirm that all of them ran.
        ++chunk;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    int chunk = 0;
};

struct ChunkCase
{
    const char* name;
    int reportedBufferSize, countedIns, countedOuts;
    int blockIns, blockOuts, blockSize;
    // expectedIns and expectedOuts are the smaller of the counted and the block's channels; for
    // example, counted 2 and block 1 gives 1, and counted 1 and block 2 gives 1.
    std::vector<int> expectedLengths;
    int expectedIns, expectedOuts;
};

} // namespace

TEST (CallbackMaxSizeEnforcer, CutsBlocksIntoChunksOfTheReportedSize)
{
    // For 600 samples at 256 the chunks are 256, 256 and 600 - 512 = 88. A size of zero or less
    // forwards the whole block in one call, and an empty block forwards nothing.
    const std::vector<ChunkCase> cases {
        { "longer block",          256, 1, 1, 1, 1, 600, { 256, 256, 88 }, 1, 1 },
        { "exact block",           256, 1, 1, 1, 1, 256, { 256 },          1, 1 },
        { "shorter block",         256, 1, 1, 1, 1, 100, { 100 },          1, 1 },
        { "twice the size",        128, 2, 2, 2, 2, 256, { 128, 128 },     2, 2 },
        { "empty block",           256, 1, 1, 1, 1, 0,   {},               1, 1 },
        { "buffer size 0",         0,   1, 1, 1, 1, 600, { 600 },          1, 1 },
        { "negative buffer size",  -5,  1, 1, 1, 1, 300, { 300 },          1, 1 },
        { "fewer ins than counted", 256, 2, 2, 1, 2, 300, { 256, 44 },     1, 2 },
        { "fewer outs than counted", 256, 2, 2, 2, 0, 300, { 256, 44 },    2, 0 },
        { "more than counted",     256, 1, 1, 2, 2, 300, { 256, 44 },      1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        RecordingCallback inner;
        quorlo::PluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
        enforcer.prepare (c.reportedBufferSize, c.countedIns, c.countedOuts);

        DeviceBlock block (c.blockIns, c.blockOuts, c.blockSize);
        enforcer.audioDeviceIOCallbackWithContext (block.inPointers.data(), c.blockIns,
                                                   block.outPointers.data(), c.blockOuts,
                                                   c.blockSize, {});

        ASSERT_EQ (inner.calls.size(), c.expectedLengths.size());

        // Where the current chunk starts in the device block; each chunk's channel pointers must
        // equal the device's pointers advanced by this.
        int position = 0;

        for (size_t i = 0; i < inner.calls.size(); ++i)
        {
            const auto& call = inner.calls[i];
            EXPECT_EQ (call.numSamples, c.expectedLengths[i]);
            ASSERT_EQ (call.numIns, c.expectedIns);
            ASSERT_EQ (call.numOuts, c.expectedOuts);

            for (int ch = 0; ch < call.numIns; ++ch)
                EXPECT_EQ (call.ins[(size_t) ch], block.inPointers[(size_t) ch] + position);

            for (int ch = 0; ch < call.numOuts; ++ch)
                EXPECT_EQ (call.outs[(size_t) ch], block.outPointers[(size_t) ch] + position);

            position += call.numSamples;
        }
    }
}

TEST (CallbackMaxSizeEnforcer, WritesThroughToTheRightPartOfTheOutput)
{
    // Every sample of the device's block must be written by the chunk that covers it.
    ChunkWriter inner;

    quorlo::PluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
    // With 256 samples per chunk, samples 0 to 255 get index 0, 256 to 511 get 1, and 512 to 599
    // get 2, which the checks below read at each edge.
    enforcer.prepare (256, 0, 1);

    DeviceBlock block (0, 1, 600);
    enforcer.audioDeviceIOCallbackWithContext (nullptr, 0, block.outPointers.data(), 1, 600, {});

    const auto& out = block.outputs[0];
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[255], 0.0f);
    EXPECT_EQ (out[256], 1.0f);
    EXPECT_EQ (out[511], 1.0f);
    EXPECT_EQ (out[512], 2.0f);
    EXPECT_EQ (out[599], 2.0f);
}

TEST (CallbackMaxSizeEnforcer, AllocatesNothingPerBlock)
{
    ChunkWriter inner;

    quorlo::PluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
    enforcer.prepare (256, 1, 1);
    DeviceBlock block (1, 1, 600);

    // Counting starts after the buffers are built, so only the callback's own allocations are
    // counted.
    quorlo::test::ScopedAllocationCount count;
    enforcer.audioDeviceIOCallbackWithContext (block.inPointers.data(), 1, block.outPointers.data(), 1, 600, {});
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_EQ (inner.chunk, 3);
}

TEST (CallbackMaxSizeEnforcer, TakesSizeAndChannelsFromTheDeviceAtEveryStart)
{
    RecordingCallback inner;
    quorlo::PluginHolder::CallbackMaxSizeEnforcer enforcer (inner);

    quorlo::test::FakeAudioDevice device;
    device.bufferSize = 256;
    // Only the number of active bits counts, not their positions: three inputs, and one output on
    // bit 1.
    device.activeInputs.setRange (0, 3, true);   // three inputs
    device.activeOutputs.setBit (1);             // one output

    enforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (inner.starts, 1);

    DeviceBlock block (3, 1, 600);
    enforcer.audioDeviceIOCallbackWithContext (block.inPointers.data(), 3, block.outPointers.data(), 1, 600, {});
    ASSERT_EQ (inner.calls.size(), 3u);
    EXPECT_EQ (inner.calls[0].numIns, 3);
    EXPECT_EQ (inner.calls[0].numOuts, 1);

    // A restart with another buffer size is taken up.
    enforcer.audioDeviceStopped();
    EXPECT_EQ (inner.stops, 1);
    // After a restart with the size at 600, the same block goes through whole in one call.
    device.bufferSize = 600;
    enforcer.audioDeviceAboutToStart (&device);
    inner.calls.clear();
    enforcer.audioDeviceIOCallbackWithContext (block.inPointers.data(), 3, block.outPointers.data(), 1, 600, {});
    ASSERT_EQ (inner.calls.size(), 1u);
    EXPECT_EQ (inner.calls[0].numSamples, 600);
}
