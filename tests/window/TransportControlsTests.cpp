/*
 * Tests TransportControls, which turns presses on the start/stop, generator and sweep buttons into
 * writes to two juce::Value switches and two atomic request flags, and moves the buttons back when
 * those switches change from outside. The Transport fixture builds the buttons and flags the
 * editor's way and routes Value changes to switchChanged. apply turns named events into presses or
 * engine-side writes, and snapshot renders buttons, switches and consumed requests as one string.
 * A table walks the button state machine, two tests pin the order of the restart request and the
 * handling of echoed writes, and two tables cover the static warning decisions.
 */
#include <gtest/gtest.h>
#include "support/MessagePump.h"
#include "window/TransportControls.h"

using quorlo::TransportControls;

namespace
{
    /** The window's four transport buttons wired as the editor wires them, over two
        switch values and two request flags like the processor's.
    */
    struct Transport : juce::Value::Listener
    {
        // Gives each button its off and on texts, so the text shows the toggle state, and forwards
        // each toggle to the matching TransportControls handler.
        Transport()
        {
            startStop.setOffText ("start");   startStop.setOnText ("stop");
            generator.setOffText ("start generator");  generator.setOnText ("stop generator");
            sweep.setOffText ("start swipe"); sweep.setOnText ("pause swipe");

            for (auto* b : { &startStop, &generator, &sweep })
                b->setVisible (true);

            startStop.onToggle = [this] (bool on) { controls.startStopToggled (on); };
            generator.onToggle = [this] (bool on) { controls.generatorToggled (on); };
            sweep.onToggle     = [this] (bool on) { controls.sweepToggled (on); };

            // Listening on both Values routes every change, the controls' own writes included, to
            // switchChanged.
            generatorOn.addListener (this);
            sweeping.addListener (this);
        }

        ~Transport() override
        {
            generatorOn.removeListener (this);
            sweeping.removeListener (this);
        }

        void valueChanged (juce::Value& v) override { controls.switchChanged (v); }

        // juce::Value notifies its listeners asynchronously, so a press is followed by a flush;
        // without it switchChanged would not run before the next check.
        void press (DynamicButton& b)
        {
            b.triggerClick();
            quorlo::test::flushMessages();
        }

        /** What the user sees and what the engine gets, with the requests consumed. */
        juce::String snapshot()
        {
            // Each exchange reads and clears its flag, so a request shows in one snapshot only:
            // after a start from rest the string ends in on/on | restart, and a second call gives
            // on/on alone.
            return startStop.getButtonText() + " | " + generator.getButtonText() + " | " + sweep.getButtonText()
                 + " | " + ((bool) generatorOn.getValue() ? "on" : "off") + "/" + ((bool) sweeping.getValue() ? "on" : "off")
                 + (restartRequested.exchange (false) ? " | restart" : "")
                 + (resetTableRequested.exchange (false) ? " | reset" : "");
        }

        DynamicButton startStop, generator, sweep;
        juce::Value generatorOn { false }, sweeping { false };
        std::atomic<bool> restartRequested { false }, resetTableRequested { false };
        // Declared last, so it is built after and destroyed before the buttons, Values and flags
        // it is given.
        TransportControls controls { startStop, generator, sweep, generatorOn, sweeping,
                                     restartRequested, resetTableRequested };
    };

    // engineStops stands for the processor writing both switches off itself, with no button
    // pressed.
    enum class Event { start, generator, sweep, clear, engineStops };

    void apply (Transport& t, Event e)
    {
        switch (e)
        {
            case Event::start:     t.press (t.startStop); break;
            case Event::generator: t.press (t.generator); break;
            case Event::sweep:     t.press (t.sweep); break;
            // The fixture has no clear button, so the handler is called directly.
            case Event::clear:     t.controls.clearClicked(); break;
            case Event::engineStops:
                // The processor, prepared again, turns both switches off on the message thread.
                t.generatorOn = false;
                // Both Values are written before the flush, so switchChanged hears the two changes
                // only after both are set.
                t.sweeping = false;
                quorlo::test::flushMessages();
                break;
        }
    }
}

TEST (TransportControls, ButtonStateMachine)
{
    using E = Event;

    struct Case
    {
        const char* name;
        std::vector<Event> before;   // brings the window into the starting state, requests dropped
        Event event;
        const char* expected;
    };

    // From rest, start turns both switches on and requests a restart, and a second start turns
    // both off and requests it again; the generator and sweep buttons change only their own switch
    // and request nothing, though startStop stays at stop while a switch it turned on remains on.
    const Case cases[] = {
        { "start from rest",            {},                           E::start,     "stop | stop generator | pause swipe | on/on | restart" },
        { "stop a measurement",         { E::start },                 E::start,     "start | start generator | start swipe | off/off | restart" },
        { "generator on from rest",     {},                           E::generator, "stop | stop generator | start swipe | on/off" },
        { "generator off",              { E::generator },             E::generator, "stop | start generator | start swipe | off/off" },
        { "generator off while running",{ E::start },                 E::generator, "stop | start generator | pause swipe | off/on" },
        { "sweep on from rest",         {},                           E::sweep,     "start | start generator | pause swipe | off/on" },
        { "pause sweep while running",  { E::start },                 E::sweep,     "stop | stop generator | start swipe | on/off" },
        { "clear",                      { E::start },                 E::clear,     "stop | stop generator | pause swipe | on/on | reset" },
        // A restart of the audio device: the engine turns both switches off, and every button
        // shows the measurement stopped without asking the engine for anything.
        { "engine stops the switches",  { E::start },                 E::engineStops, "start | start generator | start swipe | off/off" },
        { "engine stops a paused sweep",{ E::start, E::sweep },       E::engineStops, "start | start generator | start swipe | off/off" },
        { "engine stops, generator off by hand", { E::start, E::generator }, E::engineStops, "start | start generator | start swipe | off/off" },
        { "engine stops the generator alone", { E::generator },       E::engineStops, "start | start generator | start swipe | off/off" },
        { "press after restart starts", { E::start, E::engineStops }, E::start,     "stop | stop generator | pause swipe | on/on | restart" },
        { "second press after restart stops", { E::start, E::engineStops, E::start }, E::start, "start | start generator | start swipe | off/off | restart" },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each row keeps the rows independent.
        Transport t;

        for (auto e : c.before)
            apply (t, e);

        // This snapshot consumes the requests raised by the setup steps, so the expected string
        // shows only those of the event under test.
        t.snapshot();
        apply (t, c.event);
        EXPECT_EQ (t.snapshot(), c.expected) << c.name;
    }
}

TEST (TransportControls, StartRequestsTheRestartBeforeTheSwitchesChange)
{
    Transport t;
    bool restartSeenFirst = false;
    // Replaces the generator handler to look at the flags at the moment startStop toggles the
    // generator: the restart flag must already be set while generatorOn is still off.
    t.generator.onToggle = [&] (bool on)
    {
        restartSeenFirst = t.restartRequested.load() && ! (bool) t.generatorOn.getValue();
        t.controls.generatorToggled (on);
    };

    t.press (t.startStop);
    EXPECT_TRUE (restartSeenFirst);
    EXPECT_TRUE ((bool) t.generatorOn.getValue());
}

TEST (TransportControls, OwnWritesComingBackChangeNothing)
{
    Transport t;
    t.press (t.startStop);
    t.snapshot();

    // The listener hears every write again; a value equal to the button's state is no change.
    t.controls.switchChanged (t.generatorOn);
    t.controls.switchChanged (t.sweeping);
    // Nothing moved and no request appeared, so the repeated writes counted as no change.
    EXPECT_EQ (t.snapshot(), "stop | stop generator | pause swipe | on/on");
}

TEST (TransportControls, WarningDecision)
{
    // visible is the strip's current state; change says whether to touch its visibility, and show
    // and text matter only when it does.
    struct Case { bool visible, generatorOn, tooLow, noInput; bool change, show; juce::String text; };
    const auto& low = TransportControls::signalTooLowText;
    const auto& noInput = TransportControls::noInputChannelText;

    const Case cases[] = {
        // hidden strip
        { false, false, false, false, false, false, {} },
        { false, false, true,  true,  false, false, {} },   // generator off: never a warning
        { false, true,  false, false, false, false, {} },
        { false, true,  true,  false, true,  true,  low },
        { false, true,  false, true,  true,  true,  noInput },
        { false, true,  true,  true,  true,  true,  noInput },
        // shown strip: left alone while due, whatever the cause is now
        { true,  true,  true,  false, false, false, {} },
        { true,  true,  false, true,  false, false, {} },
        { true,  true,  false, false, true,  false, low },
        { true,  false, true,  true,  true,  false, noInput },
        { true,  false, false, false, true,  false, low },
    };

    for (const auto& c : cases)
    {
        // From a hidden strip with the generator on, no input wins over a low signal; a shown
        // strip stays as it is while any cause remains, and hides once the causes or the generator
        // are gone, its text set to the no-input text if that flag is set and to the low-signal
        // text otherwise.
        const auto u = TransportControls::warningUpdateFor (c.visible, c.generatorOn, c.tooLow, c.noInput);
        SCOPED_TRACE (testing::Message() << c.visible << c.generatorOn << c.tooLow << c.noInput);
        EXPECT_EQ (u.changeVisibility, c.change);

        if (c.change)
        {
            EXPECT_EQ (u.show, c.show);
            EXPECT_EQ (u.text, c.text);
        }
    }

    EXPECT_EQ (low, "Signal level is too low, please adjust volume");
    EXPECT_EQ (noInput, "No input channel, please configure audio");
}

TEST (TransportControls, WarningDecisionWithEveryProblem)
{
    using W = quorlo::PluginProcessor::Warnings;
    const auto& low = TransportControls::signalTooLowText;
    const auto& noInput = TransportControls::noInputChannelText;
    const auto& noReturn = TransportControls::toneDoesNotComeBackText;
    const auto& capped = TransportControls::toneCappedText;
    const juce::String rate ("Above 11.0 kHz needs a higher sample rate");

    // all raises every problem, and each following set drops the ones ahead of it, so the rows
    // trace the order no input, low signal, tone not coming back, tone capped, then the sample
    // rate limit.
    W all;
    all.noInputChannel = all.signalTooLow = all.toneDoesNotComeBack = all.toneCapped = true;
    // 11017 Hz is shown in kHz with one decimal: 11.017 becomes 11.0.
    all.sampleRateLimit = 11017.0f;
    W fromNoReturn = all;
    fromNoReturn.noInputChannel = fromNoReturn.signalTooLow = false;
    W fromCapped = fromNoReturn;
    fromCapped.toneDoesNotComeBack = false;
    W rateOnly;
    rateOnly.sampleRateLimit = 11017.0f;
    W lowOnly;
    lowOnly.signalTooLow = true;

    // This overload also takes the text now shown, so a shown strip can move to a new cause rather
    // than only stay or hide.
    struct Case { const char* name; bool visible; juce::String shown; bool generatorOn; W warnings; bool change, show; juce::String text; };
    const Case cases[] = {
        { "every problem: the first",             false, low,      true,  all,          true,  true,  noInput },
        { "the tone does not come back",          false, low,      true,  fromNoReturn, true,  true,  noReturn },
        { "the tone is capped",                   false, low,      true,  fromCapped,   true,  true,  capped },
        { "the top needs a higher rate",          false, low,      true,  rateOnly,     true,  true,  rate },
        { "nothing with the generator off",       false, low,      false, all,          false, false, {} },
        { "a shown strip follows a new cause",    true,  capped,   true,  rateOnly,     true,  true,  rate },
        { "and leaves a signal text for another", true,  noReturn, true,  lowOnly,      true,  true,  low },
        { "the same cause: nothing to do",        true,  rate,     true,  rateOnly,     false, false, {} },
        { "signal texts stay as they were",       true,  noInput,  true,  lowOnly,      false, false, {} },
        { "hidden when the cause has gone",       true,  capped,   true,  W {},         true,  false, low },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With the strip shown, the text changes when the top cause differs from it, except that
        // the two signal texts count as one, so a shown no-input text stays while only a low
        // signal remains; with no cause the strip hides and its text returns to the low-signal
        // one.
        const auto u = TransportControls::warningUpdateFor (c.visible, c.shown, c.generatorOn, c.warnings);
        EXPECT_EQ (u.changeVisibility, c.change);

        if (c.change)
        {
            EXPECT_EQ (u.show, c.show);
            EXPECT_EQ (u.text, c.text);
        }
    }

    // 15924 Hz divided by 1000 is 15.924, shown as 15.9.
    EXPECT_EQ (TransportControls::sampleRateLimitText (15924.0f), "Above 15.9 kHz needs a higher sample rate");
}
