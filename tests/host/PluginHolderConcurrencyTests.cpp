// The holder's audio path under a device thread of the test's own: device blocks of 600
// samples go through the block-size limiter and the processor player into the processor,
// with the output looped back into the input, while the message thread drives the switches,
// reads the live curve and finally stops the player and reads the state, as the main window
// does at shut-down.

#include "engine/PluginProcessor.h"
#include "host/PluginHolder.h"
#include "support/AudioDeviceChoice.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
/** Calls the holder's device callback as fast as it can, feeding each block's output back in. */
class DeviceThread
{
public:
    explicit DeviceThread (juce::AudioIODeviceCallback& callbackToUse) : callback (callbackToUse)
    {
        thread = std::thread ([this] { run(); });
    }

    ~DeviceThread()
    {
        keepRunning = false;
        thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<float> lastOutputPeak { 0.0f };

private:
    void run()
    {
        std::vector<float> input (600, 0.0f), output (600, 0.0f);

        while (keepRunning)
        {
            const float* ins[] = { input.data() };
            float* outs[] = { output.data() };
            callback.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, 600, {});

            float peak = 0.0f;

            for (auto s : output)
                peak = std::max (peak, std::abs (s));

            lastOutputPeak = peak;
            input = output;
            ++blocks;
        }
    }

    juce::AudioIODeviceCallback& callback;
    std::atomic<bool> keepRunning { true };
    std::thread thread;
};

int measuredPoints (quorlo::PluginProcessor& processor)
{
    const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);
    int count = 0;

    for (auto& p : processor.liveTable.points)
        if (! std::isnan (p.rms))
            ++count;

    return count;
}

void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

TEST (PluginHolderConcurrency, DeviceThreadMeasuresWhileTheMessageThreadDrivesAndStops)
{
    const quorlo::test::NoAudioDevice noAudioDevice;

    juce::Array<quorlo::PluginHolder::PluginInOuts> channels;
    channels.add ({ 1, 1 });
    quorlo::PluginHolder holder (nullptr, {}, channels);
    auto& processor = *holder.processor;

    quorlo::test::FakeAudioDevice device;
    device.bufferSize = 256;
    device.activeInputs.setBit (0);
    device.activeOutputs.setBit (0);
    holder.maxSizeEnforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (processor.getBlockSize(), 256);

    {
        DeviceThread deviceThread (holder.maxSizeEnforcer);

        dispatchFor (20);   // the start of the device turns the switches off on this thread
        processor.restartRequested = true;
        processor.generatorOn = true;
        processor.sweeping = true;

        // Blocks run faster than real time, so points arrive quickly; read them meanwhile.
        for (int slice = 0; slice < 1000 && measuredPoints (processor) < 5; ++slice)
            dispatchFor (10);

        EXPECT_GE (measuredPoints (processor), 5);

        {
            const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);

            for (auto& p : processor.liveTable.points)
                if (! std::isnan (p.rms))
                    EXPECT_NEAR (p.db, 0.0f, 0.05f) << p.f;
        }

        // As at shut-down: stop the player, then read the state while the device still runs.
        holder.stopPlaying();
        const auto blocksAtStop = deviceThread.blocks.load();
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        EXPECT_GT (state.getSize(), 8u);

        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (deviceThread.blocks.load() < blocksAtStop + 2 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        ASSERT_GE (deviceThread.blocks.load(), blocksAtStop + 2);

        EXPECT_EQ (deviceThread.lastOutputPeak.load(), 0.0f);   // no processor: silence
    }

    holder.maxSizeEnforcer.audioDeviceStopped();
}
