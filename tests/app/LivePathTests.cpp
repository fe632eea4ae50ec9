// The engine measuring through a real audio device: the holder opens a private JACK server,
// chosen by the stored device set-up as JUCE's JACK device or through ALSA's plugin for JACK,
// the program's output ports are looped back to its input ports, and the switches are turned
// on as the window's start button does. A straight loop must measure flat, about 0 dB.

#include "AudioDeviceChoice.h"
#include "ProgramUnderTest.h"
#include "app/PluginHolder.h"
#include "engine/PluginProcessor.h"
#include "support/JackServer.h"
#include "TablePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
/** Copies the live curve under its lock. */
ResponseTable copyLiveCurve (quorlo::PluginProcessor& processor)
{
    const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);
    return processor.liveTable;
}

int countMeasured (const ResponseTable& table)
{
    int count = 0;

    for (auto& p : table.points)
        if (! std::isnan (p.rms))
            ++count;

    return count;
}

void setParameter (quorlo::PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
/** Measures the range 1000 Hz to 1200 Hz as the window's start button does, and checks a
    straight loop: about 0 dB at the default output level.
*/
void measureAndCheckFlatLoop (quorlo::PluginProcessor& processor)
{
    // A short range keeps the test quick: 1000 Hz to 1200 Hz hold eight table points.
    const auto pointsInRange = quorlo::test::countTablePointsBetween (1000.0, 1200.0);
    ASSERT_EQ (pointsInRange, 8);
    setParameter (processor, "swipeHighFrequency", 1200.0f);
    setParameter (processor, "swipeLowFrequency", 1000.0f);

    // Let the switch-off of the device start reach the Values, then start as the window does.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    processor.restartRequested = true;
    processor.generatorOn = true;
    processor.sweeping = true;

    // The latency test runs first (about 3 s), then the points of the range are measured.
    ResponseTable curve;

    for (int slice = 0; slice < 1200; ++slice)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        curve = copyLiveCurve (processor);

        if (countMeasured (curve) >= pointsInRange)
            break;
    }

    EXPECT_EQ (countMeasured (curve), pointsInRange);

    for (auto& p : curve.points)
    {
        if (std::isnan (p.rms))
            continue;

        SCOPED_TRACE (p.f);
        EXPECT_GE (p.f, 1000.0f);
        EXPECT_LE (p.f, 1200.0f);
        EXPECT_NEAR (p.db, 0.0f, 0.05f);
        EXPECT_NEAR (p.rms, 0.25f / std::sqrt (2.0f), 0.01f);   // the default output level, as RMS
    }

    processor.generatorOn = false;
    processor.sweeping = false;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace

TEST (LivePath, LoopedBackDevicesMeasureAboutZeroDecibels)
{
    // The same JACK server reached as JUCE's JACK device (one channel each way, as the holder
    // asks) and as an ALSA device that opens its channels in pairs.
    struct Case
    {
        const char* name;
        bool throughAlsa;
        int channels;
    };

    const Case cases[] {
        { "JACK device", false, 1 },
        { "ALSA device of two channels", true, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        quorlo::test::JackServer server (44100, 256);
        ASSERT_TRUE (server.isRunning()) << server.getStartLog();
        const quorlo::test::TemporaryHome folder;
        std::optional<quorlo::test::AlsaJackDevice> alsa;

        if (c.throughAlsa)
            alsa.emplace (folder.folder);

        juce::PropertySet settings;
        settings.setValue ("audioSetup", alsa ? alsa->deviceSetup() : quorlo::test::jackDeviceSetup());

        juce::Array<quorlo::PluginHolder::PluginInOuts> channels;
        channels.add ({ 1, 1 });
        quorlo::PluginHolder holder (&settings, {}, channels);

        auto* device = holder.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), c.throughAlsa ? "ALSA" : "JACK");

        if (alsa)
        {
            ASSERT_EQ (alsa->loopBack (server), 2);
        }
        else
        {
            ASSERT_TRUE (server.waitForPort ("Quorlo:out_1"));
            ASSERT_TRUE (server.connect ("Quorlo:out_1", "Quorlo:in_1"));
        }

        auto& processor = *holder.processor;
        EXPECT_EQ (processor.getSampleRate(), 44100.0);
        EXPECT_EQ (processor.getTotalNumInputChannels(), c.channels);
        EXPECT_EQ (processor.getTotalNumOutputChannels(), c.channels);

        measureAndCheckFlatLoop (processor);
    }
}
