// The engine measuring through a real audio device: the holder opens a private JACK server,
// chosen by the stored device set-up as JUCE's JACK device or through ALSA's plugin for JACK,
// the program's output ports are looped back to its input ports, and the switches are turned
// on as the window's start button does. A straight loop must measure flat, about 0 dB.
//
// Then the paths real desks produce, with the window driven through its buttons: ports rewired
// in mid-sweep, a device under test (the tests' JACK filter) that stalls the server or comes
// back late, a server at a low sample rate, a tone that the Fluxet compensation drives to full
// scale. Every point must be a true reading of the filter, or not be there, and the window must
// say what it cannot measure.

#include "engine/PluginProcessor.h"
#include "host/PluginHolder.h"
#include "support/AudioDeviceChoice.h"
#include "support/Biquad.h"
#include "support/JackServer.h"
#include "support/ProgramUnderTest.h"
#include "support/TablePoints.h"
#include "window/PluginEditorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

//==============================================================================
namespace
{
/** The program's engine and window on a private JACK server, as the program runs them: the
    holder opens the server as JUCE's JACK device and the window is the processor's own editor.
    Between the program's output and its input stands either a cable (the ports looped back) or
    a device under test: the tests' JACK filter, a resonant low-pass (Q 2.5), given options.
*/
struct LiveRig
{
    static constexpr double filterQ = 2.5;

    /** filterOptions: none for a cable; otherwise the filter's options ("--delay 0.5"). */
    LiveRig (int sampleRate, std::optional<juce::StringArray> filterOptions, double resonance = 5000.0,
             int periodSize = 256)
        : server (sampleRate, periodSize), filterFrequency (resonance)
    {
        if (! server.isRunning())
            return;

        if (filterOptions)
        {
            juce::StringArray command { QUORLO_JACK_FILTER_PATH, "dut", juce::String (filterFrequency),
                                        juce::String (filterQ), statusFile().getFullPathName() };
            command.addArray (*filterOptions);
            filter = std::make_unique<quorlo::test::ProgramUnderTest> (home.folder, command);
        }

        settings.setValue ("audioSetup", quorlo::test::jackDeviceSetup (sampleRate));
        juce::Array<quorlo::PluginHolder::PluginInOuts> channels;
        channels.add ({ 1, 1 });
        holder = std::make_unique<quorlo::PluginHolder> (&settings, juce::String(), channels);
        editor.reset (dynamic_cast<quorlo::PluginEditor*> (holder->processor->createEditor()));
    }

    ~LiveRig()
    {
        editor.reset();
        holder.reset();

        if (filter != nullptr)
            filter->stop (SIGTERM);
    }

    /** Whether the server runs and the program is wired through the device under test (or the
        cable) and away from the server's own ports, which JUCE's JACK device connects to when
        it opens.
    */
    testing::AssertionResult ready()
    {
        if (! server.isRunning())
            return testing::AssertionFailure() << server.getStartLog();

        if (! wire())
            return testing::AssertionFailure() << "the program could not be wired";

        return testing::AssertionSuccess();
    }

    bool wire()
    {
        if (holder == nullptr || ! server.waitForPort ("Quorlo:in_1"))
            return false;

        if (filter != nullptr && ! (server.waitForPort ("dut:in") && server.connect ("Quorlo:out_1", "dut:in")))
            return false;

        return server.connect (returnPort(), "Quorlo:in_1")
            && server.disconnect ("system:capture_1", "Quorlo:in_1")
            && server.disconnect ("Quorlo:out_1", "system:playback_1")
            && waitFor ([&] { return processor().getTotalNumInputChannels() == 1; }, 10000);
    }

    std::string returnPort() const { return filter != nullptr ? "dut:out" : "Quorlo:out_1"; }

    quorlo::PluginProcessor& processor() { return *holder->processor; }
    quorlo::PluginEditorTestAccess window() { return quorlo::PluginEditorTestAccess (*editor); }

    /** The three transport buttons as the user reads them. */
    juce::String buttons()
    {
        auto w = window();
        return w.startStop().getButtonText() + " | " + w.generator().getButtonText() + " | " + w.sweep().getButtonText();
    }

    /** The warning strip's text while it is shown, else nothing. */
    juce::String warning()
    {
        auto w = window();
        return w.warning().isVisible() ? w.warning().getText() : juce::String();
    }

    void setRange (float low, float high)
    {
        setParameter (processor(), "swipeHighFrequency", high);
        setParameter (processor(), "swipeLowFrequency", low);
    }

    /** Runs the message loop until the condition holds, with a bound. */
    template <typename Condition>
    static bool waitFor (Condition&& condition, int timeoutMs)
    {
        for (auto waited = 0; waited < timeoutMs; waited += 50)
        {
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        return condition();
    }

    /** Clicks a button as the mouse does and waits until the click has been handled. */
    void press (DynamicButton& button)
    {
        const auto before = button.getToggleState();
        button.triggerClick();
        waitFor ([&] { return button.getToggleState() != before; }, 5000);
    }

    /** Sets the sweep range, presses start and waits until every table point of the range
        holds a reading; the curve then.
    */
    ResponseTable sweep (float low, float high, int timeoutMs = 180000)
    {
        setRange (low, high);
        press (window().startStop());
        const auto pointsInRange = quorlo::test::countTablePointsBetween (low, high);
        ResponseTable curve;
        waitFor ([&] { curve = copyLiveCurve (processor()); return countMeasured (curve) >= pointsInRange; }, timeoutMs);
        return curve;
    }

    juce::File statusFile() const { return home.folder.getChildFile ("dut-status.txt"); }

    /** A "key value" line of the filter's status file. */
    double status (const juce::String& key) const
    {
        for (auto& line : juce::StringArray::fromLines (statusFile().loadFileAsString()))
            if (line.startsWith (key + " "))
                return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

        return 0.0;
    }

    /** The largest difference in dB between the measured curve and the filter's exact response,
        both taken relative to the curve's lowest measured point (the reference of its dB).
    */
    double worstError (const ResponseTable& curve) const
    {
        const quorlo::test::Biquad reference (filterFrequency, filterQ, server.getSampleRate());

        if (! curve.hasData())
            return HUGE_VAL;

        const auto referenceMagnitude = reference.magnitudeAt (curve.points[curve.firstMeasured].f);
        double worst = 0.0, worstFrequency = 0.0;

        for (auto& p : curve.points)
        {
            const auto expected = 20.0 * std::log10 (reference.magnitudeAt (p.f) / referenceMagnitude);

            if (! std::isnan (p.rms) && std::abs (p.db - expected) > worst)
            {
                worst = std::abs (p.db - expected);
                worstFrequency = p.f;
            }
        }

        std::cout << "worst error " << worst << " dB at " << worstFrequency << " Hz\n";
        return worst;
    }

    quorlo::test::JackServer server;
    const double filterFrequency;
    quorlo::test::TemporaryHome home { "quorlo-live" };
    juce::PropertySet settings;
    std::unique_ptr<quorlo::test::ProgramUnderTest> filter;
    std::unique_ptr<quorlo::PluginHolder> holder;
    std::unique_ptr<quorlo::PluginEditor> editor;
};

} // namespace

TEST (LivePath, PortsRewiredMidSweepKeepThePointsAndTheButtonsShowTheStop)
{
    // A user rewires the patchbay in mid-sweep: JUCE's JACK device restarts the processor when
    // the input port loses its last connection and again when it gets one.
    LiveRig rig (44100, juce::StringArray());
    ASSERT_TRUE (rig.ready());
    constexpr float low = 4000.0f, high = 6000.0f;
    rig.setRange (low, high);

    rig.press (rig.window().startStop());
    EXPECT_EQ (rig.buttons(), "stop | stop generator | pause swipe");
    ASSERT_TRUE (rig.waitFor ([&] { return countMeasured (copyLiveCurve (rig.processor())) >= 5; }, 60000));

    ASSERT_TRUE (rig.server.disconnect (rig.returnPort(), "Quorlo:in_1"));
    ASSERT_TRUE (rig.waitFor ([&] { return rig.processor().getTotalNumInputChannels() == 0; }, 10000));
    const auto measured = copyLiveCurve (rig.processor());   // the engine has stopped: nothing more comes

    ASSERT_TRUE (rig.server.connect (rig.returnPort(), "Quorlo:in_1"));
    ASSERT_TRUE (rig.waitFor ([&] { return rig.processor().getTotalNumInputChannels() == 1; }, 10000));

    // Stopped, and saying so on every button; every point measured before is still there.
    EXPECT_TRUE (rig.waitFor ([&] { return rig.buttons() == "start | start generator | start swipe"; }, 2000))
        << rig.buttons();
    EXPECT_FALSE ((bool) rig.processor().generatorOn.getValue());
    const auto kept = copyLiveCurve (rig.processor());
    EXPECT_GE (countMeasured (measured), 5);
    EXPECT_EQ (countMeasured (kept), countMeasured (measured));

    for (int i = 0; i < kept.points.size(); ++i)
        EXPECT_TRUE (kept.points[i].rms == measured.points[i].rms || std::isnan (measured.points[i].rms)) << kept.points[i].f;

    // One press starts again; the new sweep measures the whole range over the kept points.
    rig.press (rig.window().startStop());
    EXPECT_EQ (rig.buttons(), "stop | stop generator | pause swipe");
    const auto pointsInRange = quorlo::test::countTablePointsBetween (low, high);
    ResponseTable curve;
    rig.waitFor ([&] { curve = copyLiveCurve (rig.processor()); return countMeasured (curve) == pointsInRange; }, 60000);
    EXPECT_EQ (countMeasured (curve), pointsInRange);
    EXPECT_LE (rig.worstError (curve), 0.05);

    // Started with the input unconnected, the window says so; connecting it restarts the device,
    // which stops the run, and the buttons say that too.
    ASSERT_TRUE (rig.server.disconnect (rig.returnPort(), "Quorlo:in_1"));
    ASSERT_TRUE (rig.waitFor ([&] { return rig.buttons() == "start | start generator | start swipe"; }, 10000));
    rig.press (rig.window().startStop());
    EXPECT_TRUE (rig.waitFor ([&] { return rig.warning() == quorlo::TransportControls::noInputChannelText; }, 2000));

    ASSERT_TRUE (rig.server.connect (rig.returnPort(), "Quorlo:in_1"));
    EXPECT_TRUE (rig.waitFor ([&] { return rig.buttons() == "start | start generator | start swipe"; }, 10000))
        << rig.buttons();
    EXPECT_EQ (countMeasured (copyLiveCurve (rig.processor())), countMeasured (curve));
}

TEST (LivePath, DropoutsOfTheServerNeverReachAPoint)
{
    // The device under test sleeps 25 ms in its process callback every 0.3 s while the sweep's
    // tone sounds: the server reports an xrun to every client, and that cycle's samples are lost.
    // Around 1 kHz a window spans 60 to 120 periods, so that a lost cycle moves its reading by
    // a few tenths of a dB: too little to look implausible, far too much for the curve.
    LiveRig rig (44100, juce::StringArray { "--stall", "25", "0.3" }, 1000.0);
    ASSERT_TRUE (rig.ready());
    const auto curve = rig.sweep (600.0f, 1500.0f);
    EXPECT_EQ (countMeasured (curve), quorlo::test::countTablePointsBetween (600.0, 1500.0));
    EXPECT_LE (rig.worstError (curve), 0.05);

    const auto xruns = rig.holder->deviceManager.getCurrentAudioDevice()->getXRunCount();
    std::cout << rig.status ("stalls") << " stalls, " << xruns << " xruns\n";
    EXPECT_GE (rig.status ("stalls"), 3);
    EXPECT_GE (xruns, 3);
}

namespace
{
/** A heavily buffered driver or a remote device: the tone comes back late, longer than a phase
    of the latency test, and every point must still read true.
*/
void checkLateDeviceUnderTest (const char* delaySeconds)
{
    // Such a driver buffers in large periods, which a busy machine also keeps free of dropouts.
    LiveRig rig (44100, juce::StringArray { "--delay", delaySeconds }, 5000.0, 1024);
    ASSERT_TRUE (rig.ready());
    const auto curve = rig.sweep (4800.0f, 5300.0f, 170000);
    EXPECT_EQ (countMeasured (curve), quorlo::test::countTablePointsBetween (4800.0, 5300.0));
    EXPECT_LE (rig.worstError (curve), 0.05);
}
} // namespace

TEST (LivePath, AHalfSecondLateDeviceUnderTestMeasuresTrue)
{
    checkLateDeviceUnderTest ("0.5");
}

TEST (LivePath, ATwoSecondsLateDeviceUnderTestMeasuresTrue)
{
    checkLateDeviceUnderTest ("2");
}

TEST (LivePath, AtALowSampleRateNothingAtOrAboveHalfOfItIsMeasuredAndTheWindowSaysSo)
{
    // At 22050 Hz a tone above 11025 Hz comes back as its alias: the top of the range cannot be
    // measured, and the window says so while the generator runs.
    LiveRig rig (22050, std::nullopt);
    ASSERT_TRUE (rig.ready());
    EXPECT_EQ (rig.processor().getSampleRate(), 22050.0);
    constexpr float low = 9000.0f, high = 14000.0f;
    rig.setRange (low, high);

    rig.press (rig.window().startStop());
    const auto below = quorlo::test::countTablePointsBetween (low, 11024.0);
    ResponseTable curve;
    rig.waitFor ([&]
    {
        curve = copyLiveCurve (rig.processor());
        return countMeasured (curve) > below || (countMeasured (curve) == below && rig.processor().sweepState != 0);
    }, 60000);

    EXPECT_EQ (countMeasured (curve), below);

    for (auto& p : curve.points)
        if (p.f >= 11025.0f)
            EXPECT_TRUE (std::isnan (p.rms)) << p.f << " Hz holds " << p.db << " dB";

    EXPECT_TRUE (rig.waitFor ([&] { return rig.warning() == quorlo::TransportControls::sampleRateLimitText (11017.0f); }, 2000))
        << rig.warning();

    // Stopped, the window has nothing to warn about.
    rig.press (rig.window().startStop());
    EXPECT_TRUE (rig.waitFor ([&] { return rig.warning().isEmpty(); }, 2000));
}

TEST (LivePath, ACompensationCappedAtFullScaleIsShown)
{
    // With R 5 ohms and L 1 mH, and the curve's reference at 2005 Hz, the Fluxet compensation
    // raises a tone of volume 0.5 to full scale at about 4240 Hz. Above that the constant current
    // it promises fails: the window says so, and no such reading is drawn as compensated.
    LiveRig rig (44100, std::nullopt);
    ASSERT_TRUE (rig.ready());
    setParameter (rig.processor(), "outputLevel", 0.5f);
    setParameter (rig.processor(), "fluxetR", 5.0f);
    setParameter (rig.processor(), "fluxetL", 1.0f);
    setParameter (rig.processor(), "fluxetLoad", 1.0f);
    rig.setRange (2000.0f, 6000.0f);

    rig.press (rig.window().startStop());
    EXPECT_TRUE (rig.waitFor ([&] { return rig.warning() == quorlo::TransportControls::toneCappedText; }, 60000))
        << "the tone is at " << rig.processor().currentFrequency.load() << " Hz; the strip says \"" << rig.warning() << "\"";
    EXPECT_GT (rig.processor().currentFrequency.load(), 4200.0f);

    const auto curve = copyLiveCurve (rig.processor());
    EXPECT_GT (countMeasured (curve), quorlo::test::countTablePointsBetween (2000.0, 4100.0) - 2);

    for (auto& p : curve.points)
        if (! std::isnan (p.rms))
            EXPECT_LT (p.f, 4300.0f) << p.db << " dB";
}
