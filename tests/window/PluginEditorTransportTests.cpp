// The transport buttons and the processor's switches, and the warning strip.

#include "PluginEditorFixture.h"

using quorlo::PluginEditor;
using quorlo::test::EditorTest;

// The editor reads the processor's switches when it is built, so it is destroyed first and
// recreated after generatorOn is set; startStop then comes up as stop with no restart requested,
// while the generator and sweep buttons keep their off texts.
TEST_F (EditorTest, GeneratorAlreadyOnShowsStopWithoutRestart)
{
    editor.reset();
    processor.generatorOn = true;
    processor.restartRequested = false;
    editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));

    auto a = access();
    EXPECT_EQ (a.startStop().getButtonText(), "stop");
    EXPECT_EQ (a.generator().getButtonText(), "start generator");
    EXPECT_EQ (a.sweep().getButtonText(), "start swipe");
    EXPECT_FALSE (processor.restartRequested.load());
}

TEST_F (EditorTest, PressingStartDrivesTheProcessorSwitches)
{
    auto a = access();
    processor.restartRequested = false;
    // Value listeners hear changes through the message queue, so the queue is flushed before the
    // switches and button texts are checked.
    a.startStop().triggerClick();
    quorlo::test::flushMessages();

    EXPECT_TRUE (processor.restartRequested.load());
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());
    EXPECT_TRUE ((bool) processor.sweeping.getValue());
    EXPECT_EQ (a.sweep().getButtonText(), "pause swipe");

    // The processor turning its switches off (device restarted) moves the buttons back.
    processor.restartRequested = false;
    // Writing the Values directly stands for the processor switching them off; the flush lets the
    // editor's listener move the buttons back, and the exchange below checks that this path raises
    // no restart request.
    processor.generatorOn = false;
    processor.sweeping = false;
    quorlo::test::flushMessages();
    EXPECT_EQ (a.generator().getButtonText(), "start generator");
    EXPECT_EQ (a.sweep().getButtonText(), "start swipe");
    EXPECT_EQ (a.startStop().getButtonText(), "start");
    EXPECT_FALSE (processor.restartRequested.exchange (false));

    // The first click's reset request is dropped by clearing the flag, so only the second click
    // can set it again.
    a.clear().triggerClick();
    processor.resetTableRequested = false;
    a.clear().triggerClick();
    quorlo::test::flushMessages();
    EXPECT_TRUE (processor.resetTableRequested.load());
}

TEST_F (EditorTest, WarningStripShowsTheTextOfTheFlagThatIsSet)
{
    // When both flags are set the no-input text wins, as the third case shows.
    struct Case { bool signalTooLow, noInputChannel; const char* text; };
    const Case cases[] = {
        { true,  false, "Signal level is too low, please adjust volume" },
        { false, true,  "No input channel, please configure audio" },
        { true,  true,  "No input channel, please configure audio" },
    };

    auto a = access();
    processor.generatorOn = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        processor.signalTooLow = c.signalTooLow;
        processor.noInputChannel = c.noInputChannel;
        // The timer callback is called directly so each check runs at once, without waiting for
        // the editor's timer.
        editor->timerCallback();
        EXPECT_TRUE (a.warning().isVisible());
        EXPECT_EQ (a.warning().getText(), c.text);

        // Clearing both flags hides the strip, so every case starts from a hidden strip.
        processor.signalTooLow = false;
        processor.noInputChannel = false;
        editor->timerCallback();
        EXPECT_FALSE (a.warning().isVisible());
    }
}

TEST_F (EditorTest, WarningStripTellsOfTheRealPath)
{
    auto a = access();
    processor.generatorOn = true;

    processor.toneCapped = true;
    editor->timerCallback();
    EXPECT_TRUE (a.warning().isVisible());
    EXPECT_EQ (a.warning().getText(), "Tone capped at full scale, please lower volume");

    // The cause changes while the strip is shown: so does its text.
    processor.toneCapped = false;
    processor.toneDoesNotComeBack = true;
    editor->timerCallback();
    EXPECT_EQ (a.warning().getText(), "Tone does not come back, please check cables");

    processor.toneDoesNotComeBack = false;
    editor->timerCallback();
    EXPECT_FALSE (a.warning().isVisible());
}

TEST_F (EditorTest, TimerShowsTheWarningAndTheFluxetRow)
{
    auto a = access();
    processor.generatorOn = true;
    processor.signalTooLow = true;
    processor.noInputChannel = true;
    editor->timerCallback();
    EXPECT_TRUE (a.warning().isVisible());
    EXPECT_EQ (a.warning().getText(), "No input channel, please configure audio");

    // With the generator off the strip hides even though both flags are still set.
    processor.generatorOn = false;
    editor->timerCallback();
    EXPECT_FALSE (a.warning().isVisible());

    // sendNotificationSync runs the toggle's handler at once, yet the R and L rows stay hidden
    // until the next timer callback shows them.
    a.fluxetLoad().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (a.rSlider().isVisible());
    editor->timerCallback();

    for (juce::Component* c : { (juce::Component*) &a.rSlider(), (juce::Component*) &a.lSlider(),
                                (juce::Component*) &a.rLabel(), (juce::Component*) &a.lLabel() })
        EXPECT_TRUE (c->isVisible());

    a.fluxetLoad().setToggleState (false, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_FALSE (a.lLabel().isVisible());
}

TEST_F (EditorTest, DestroyedEditorHearsNoMoreSwitchChanges)
{
    // The editor is destroyed before the switch writes, so it must have removed its Value
    // listeners in its destructor.
    editor.reset();
    processor.generatorOn = true;
    processor.sweeping = true;
    quorlo::test::flushMessages();   // would reach a deleted listener (caught by the sanitizer build)
    SUCCEED();
}
