// The engine measuring through a real audio device: the holder opens a private JACK server,
// the program's output port is looped back to its input port, and the switches are turned
// on as the window's start button does. A straight loop must measure flat, about 0 dB.

#include "app/PluginHolder.h"
#include "engine/PluginProcessor.h"
#include "support/JackServer.h"
#include "TablePoints.h"

#include <gtest/gtest.h>

#include <cmath>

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
} // namespace

TEST (LivePath, LoopedBackJackPortsMeasureAboutZeroDecibels)
{
    quorlo::test::JackServer server (44100, 256);
    ASSERT_TRUE (server.isRunning()) << server.getStartLog();

    juce::Array<quorlo::PluginHolder::PluginInOuts> channels;
    channels.add ({ 1, 1 });
    quorlo::PluginHolder holder (nullptr, {}, channels);

    auto* device = holder.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    ASSERT_TRUE (server.waitForPort ("Quorlo:out_1"));
    ASSERT_TRUE (server.connect ("Quorlo:out_1", "Quorlo:in_1"));

    auto& processor = *holder.processor;
    EXPECT_EQ (processor.getSampleRate(), 44100.0);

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

    ASSERT_EQ (countMeasured (curve), pointsInRange);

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
