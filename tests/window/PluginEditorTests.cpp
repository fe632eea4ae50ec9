/*
 * Drives the plugin editor against a real PluginProcessor on an X display. Each test builds the
 * editor through createEditor, reaches its private controls through PluginEditorTestAccess, and
 * checks what the user would see or what the processor's switches and request flags became. File
 * dialogs and alert boxes run modally, so tests pump the message loop until the modal they expect
 * appears, act on it, and then wait for the editor to report its file dialog closed. KeyboardTest
 * places the editor in a DocumentWindow and feeds keys through its peer, while a few tests send
 * real keys to the X server with xdotool.
 */
#include <gtest/gtest.h>
#include "PlotFileTestSupport.h"
#include "PluginEditorTestAccess.h"
#include "support/IgnoreXErrors.h"
#include "support/Loopback.h"
#include "support/MessagePump.h"
#include "window/PlotFile.h"
#include "window/PluginEditor.h"

#include <regex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using quorlo::PluginEditor;
using quorlo::PluginProcessor;

namespace
{
    // Shared fixture: processor, editor and a temporary folder per test, with helpers that fill
    // the live curve, search the component tree and work the file dialogs as a user would.
    struct EditorTest : testing::Test
    {
        void SetUp() override
        {
            quorlo::test::ignoreXErrors();
            // createEditor returns the base editor type; the dynamic_cast gives null for any other
            // class, which the assertion below turns into a failed SetUp.
            editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
            ASSERT_NE (editor, nullptr);
        }

        // Runs before the editor is deleted, so no dialog or box opened by the test is still
        // waiting on an editor that no longer exists.
        void TearDown() override
        {
            // Close any box or dialog a test left open.
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);

            // Delivers what closing the modals posted while the editor still exists, before it is
            // deleted.
            quorlo::test::flushMessages();
            editor.reset();
        }

        // Built afresh on each call and holding only a reference, so a test that calls
        // editor.reset and makes a new editor must call access() again rather than reuse an older
        // copy.
        quorlo::PluginEditorTestAccess access() { return quorlo::PluginEditorTestAccess (*editor); }

        /** Fills the live curve with a few measured points, as the engine would. */
        void measureLiveCurve()
        {
            // The live table is written under processor.liveTableLock, the lock that guards it.
            const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);
            processor.liveTable.clear();

            // Four points at 100, 200, 400 and 800 Hz with rms 0.5, 0.6, 0.4 and 0.3: the slot
            // tests expect a captured table of four points, the load test reads back 0.6 as the
            // second point, and the export test expects the header and four rows.
            for (auto [f, rms] : { std::pair { 100.0f, 0.5f }, { 200.0f, 0.6f }, { 400.0f, 0.4f }, { 800.0f, 0.3f } })
                processor.liveTable.addPoint ({ f, rms, 0.0f });
        }

        /** A measured curve captured into the first slot and named there. */
        void captureNamedCurve()
        {
            // Capture needs data in the live table; without it the slot shows the No Data box
            // instead.
            measureLiveCurve();
            access().slot (0).onMainButton();
            // Set after capture, since capture leaves the name empty; the file dialogs then
            // propose this name.
            access().slot (0).name = "neck pickup";
        }

        // Empties the live table as the processor does after a reset request, so the plot snapshot
        // afterwards shows slot curves alone.
        void clearLiveCurve()
        {
            const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);
            processor.liveTable.clear();
        }

        // True when any pixel of the plotter snapshot equals the colour exactly, alpha included;
        // one fully drawn pixel of a curve is enough, while blended edge pixels do not count.
        bool plotShowsColour (juce::Colour colour)
        {
            auto& plot = access().plotter();
            // createComponentSnapshot paints the plotter now, so the result follows the slot and
            // live-table state at the moment of the call, with no wait for a repaint.
            const auto image = plot.createComponentSnapshot (plot.getLocalBounds());

            // A plain scan over every pixel that returns at the first match; a plotter with none
            // of the colour costs a full pass.
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) == colour)
                        return true;

            return false;
        }

        // Waits for a modal of type T and returns it, or null when another kind of modal stays on
        // top, such as an alert over a dialog, until pumpMessagesUntil gives up.
        template <typename T>
        static T* findModal()
        {
            // Modal boxes may be opened from a posted message, so the loop is pumped rather than
            // checked once.
            quorlo::test::pumpMessagesUntil ([] { return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent()) != nullptr; });
            // Checked again after the wait, since pumpMessagesUntil may have stopped at its time
            // limit with no T on top.
            return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent());
        }

        /** Picks a file in the open file browser and confirms, as the user would. */
        static bool chooseInOpenDialog (const juce::File& file)
        {
            // Picks the file by setting the browser's folder and name and ending the dialog with
            // result 1, without pressing its Open or Save button; confirmInOpenDialog takes that
            // path instead.
            auto* dialog = findModal<juce::FileChooserDialogBox>();

            if (dialog == nullptr)
                return false;

            auto* browser = findChild<juce::FileBrowserComponent> (*dialog);

            if (browser == nullptr)
                return false;

            // The chosen file is the name in the box taken inside the shown folder, so the folder
            // is set first and then the bare file name.
            browser->setRoot (file.getParentDirectory());
            browser->setFileName (file.getFileName());
            // Result 1 reads as a confirmed choice; the cancelling tests and TearDown use 0.
            dialog->exitModalState (1);
            return true;
        }

        /** Types the file's name in the open file browser and presses its button, or double
            clicks the file in its list, as the user would; false when the dialog or its
            button was not there, or the button was disabled.
        */
        static bool confirmInOpenDialog (const juce::File& file, bool doubleClick)
        {
            // Unlike chooseInOpenDialog, this goes through the dialog's own confirming controls,
            // so whatever they do with the chosen file runs as it would for a user.
            auto* dialog = findModal<juce::FileChooserDialogBox>();
            // A missing dialog and a dialog without a browser both end in the single null check
            // below.
            auto* browser = dialog != nullptr ? findChild<juce::FileBrowserComponent> (*dialog) : nullptr;

            if (browser == nullptr)
                return false;

            browser->setRoot (file.getParentDirectory());

            if (doubleClick)
            {
                // The file list is searched for anywhere under the browser, since it may sit
                // inside other components.
                auto* list = findChild<juce::FileListComponent> (*browser);

                if (list == nullptr)
                    return false;

                // Hands the file to the list's double-click handling as if its row had been double
                // clicked; the file need not exist for this, which is how a dangling link gets
                // chosen.
                list->sendDoubleClickMessage (file);
                return true;
            }

            // On this path the name must be in the box before the button is looked up, because the
            // button's enabled state is checked next.
            browser->setFileName (file.getFileName());
            // Delivers the messages the new name causes, so the button's enabled state matches the
            // name when it is checked.
            quorlo::test::flushMessages();

            // The confirming button carries the browser's action verb as its text, so one search
            // finds Open in a load dialog and Save in a save dialog.
            auto* open = findChild<juce::TextButton> (*dialog, [verb = browser->getActionVerb()] (juce::TextButton& b)
            {
                return b.getButtonText() == verb;
            });

            // A disabled button counts as failure: clicking it would confirm nothing.
            if (open == nullptr || ! open->isEnabled())
                return false;

            // triggerClick goes through the button's normal click handling, so the dialog confirms
            // as it would for a mouse click.
            open->triggerClick();
            return true;
        }

        // Depth-first search: each child is tried before its own descendants, so the first match
        // in child order wins; an empty test accepts any T.
        template <typename T>
        static T* findChild (juce::Component& parent, const std::function<bool (T&)>& test = {})
        {
            for (auto* c : parent.getChildren())
            {
                if (auto* t = dynamic_cast<T*> (c); t != nullptr && (test == nullptr || test (*t)))
                    return t;

                // Recurses into every child, including ones that matched the type but failed the
                // test.
                if (auto* t = findChild<T> (*c, test))
                    return t;
            }

            return nullptr;
        }

        /** Presses keys as a user does, on the X server's keyboard: they go to the window with
            the input focus. */
        static void pressKeys (const juce::StringArray& xdotoolArguments)
        {
            // Runs xdotool with the given arguments; the keys go to the window the X server
            // focuses, so callers first make sure the target has that focus.
            juce::StringArray command { "xdotool" };
            command.addArray (xdotoolArguments);
            juce::ChildProcess xdotool;
            // These assertions end only this helper when they fail; the failure is recorded and
            // the calling test carries on.
            ASSERT_TRUE (xdotool.start (command));
            // Waits up to ten seconds for xdotool to finish, so the keys have been sent before the
            // caller checks their effect.
            ASSERT_TRUE (xdotool.waitForProcessToFinish (10000));
        }

        // False when pumpMessagesUntil gives up while the editor still reports a file dialog open.
        bool waitForDialogToClose()
        {
            return quorlo::test::pumpMessagesUntil ([this] { return ! editor->isFileDialogOpen(); });
        }

        // Declared before the editor, so member destruction removes the editor first, as TearDown
        // does.
        PluginProcessor processor;
        std::unique_ptr<PluginEditor> editor;
        // Only a temporary name at first: the tests that write files call createDirectory on it
        // before using it as their folder.
        juce::TemporaryFile folder;
    };
}

//==============================================================================
TEST_F (EditorTest, BuildsEveryControlWithItsTextAndTooltip)
{
    auto a = access();
    // 900 by 650 is also the minimum the constrainer allows, checked in the layout test.
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 650);
    EXPECT_TRUE (editor->isResizable());
    // The editor takes keyboard focus itself; the keyboard tests rely on this when they wait for
    // the editor to hold the focus.
    EXPECT_TRUE (editor->getWantsKeyboardFocus());

    // One table for the four text buttons and the two toggles; the text after << names the case
    // that failed.
    struct Case { juce::Button& button; const char* text; const char* tooltip; };
    const Case buttons[] = {
        { a.startStop(),  "start",                    "Start/stop test" },
        { a.generator(),  "start generator",          "Toggle generator on/off" },
        { a.sweep(),      "start swipe",              "Start/pause frequency swiping" },
        { a.clear(),      "clear",                    "Clear current test data" },
        { a.sixDb(),      "6db/oct output reduction", "Reduces output signal at 6db/octave rate. Use when profiling magnetic guitar pickups." },
        { a.fluxetLoad(), "fluxet load",              "Adjusts output amplitude to ensure constant current in the fluxet." },
    };

    for (const auto& c : buttons)
    {
        EXPECT_EQ (c.button.getButtonText(), c.text);
        EXPECT_EQ (c.button.getTooltip(), c.tooltip) << c.text;
        EXPECT_TRUE (c.button.isVisible()) << c.text;
    }

    // Read through findColour, so the check holds whether the colour was set on the button or came
    // from its look-and-feel.
    EXPECT_EQ (a.clear().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff8b0000));

    // Each knob is a RotarySliderSlot holding a label above and a slider, checked for the same
    // style, text box and look-and-feel.
    struct Knob { quorlo::RotarySliderSlot& slot; const char* title; const char* tooltip; };
    const Knob knobs[] = {
        { a.gainSlot(),   "gain",   "Input Gain" },
        { a.volumeSlot(), "volume", "Test signal amplitude" },
        { a.minSlot(),    "min fq", "Swipe range low bound frequency" },
        { a.maxSlot(),    "max fq", "Swipe range high bound frequency" },
    };

    for (const auto& k : knobs)
    {
        EXPECT_EQ (k.slot.label.getText(), k.title);
        EXPECT_EQ (k.slot.slider.getTooltip(), k.tooltip);
        EXPECT_EQ (k.slot.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k.slot.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        // The value box can be typed into; the keyboard test types a gain through it.
        EXPECT_TRUE (k.slot.slider.isTextBoxEditable());
        EXPECT_EQ (k.slot.slider.getTextBoxWidth(), 60);
        EXPECT_EQ (k.slot.slider.getTextBoxHeight(), 20);
        // The dynamic_cast checks that the slider draws with the program's own LookAndFeel class.
        EXPECT_NE (dynamic_cast<quorlo::LookAndFeel*> (&k.slot.slider.getLookAndFeel()), nullptr) << k.title;
    }

    // The R and L sliders start hidden; they appear only after the load toggle is on and the timer
    // has run.
    for (auto* s : { &a.rSlider(), &a.lSlider() })
    {
        EXPECT_EQ (s->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_FALSE (s->isVisible());
    }

    EXPECT_EQ (a.rSlider().getTooltip(), "DC resistance of fluxet, Ohm");
    EXPECT_EQ (a.lSlider().getTooltip(), "Inductance of fluxet, mH");
    EXPECT_EQ (a.rLabel().getText(), "R");
    EXPECT_EQ (a.lLabel().getText(), "L");
    EXPECT_FALSE (a.rLabel().isVisible());

    // The strip starts hidden but already holds the low-signal text.
    EXPECT_FALSE (a.warning().isVisible());
    EXPECT_EQ (a.warning().getText(), "Signal level is too low, please adjust volume");
    EXPECT_EQ (a.warning().findColour (juce::Label::textColourId), juce::Colour (0xffffff00));
    EXPECT_EQ (a.warning().findColour (juce::Label::backgroundColourId), juce::Colour (0xff555555));

    EXPECT_EQ (a.inputCaption().getText(), "I");
    EXPECT_EQ (a.outputCaption().getText(), "O");

    // Slot i draws its curve in slotColours[i]; the slot tests look for these exact values in the
    // plot.
    const juce::Colour slotColours[] = { juce::Colour (0xff00ffff), juce::Colour (0xff90ee90),
                                         juce::Colour (0xffffffff), juce::Colour (0xffffff00) };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a.slot (i).colour, slotColours[i]);
        // Every slot starts empty, so capture is the only way a test fills one before loading.
        EXPECT_TRUE (a.slot (i).isEmpty);
    }
}

TEST_F (EditorTest, ChildrenFollowTheLayout)
{
    auto a = access();

    // At 900 by 650 the 24-pixel menu bar sits on top and the plotter takes the next 381 rows,
    // down to y 405, where the slots, meters and controls begin.
    EXPECT_EQ (a.menuBar().getBounds(), juce::Rectangle<int> (0, 0, 900, 24));
    EXPECT_EQ (a.plotter().getBounds(), juce::Rectangle<int> (0, 24, 900, 381));
    EXPECT_EQ (a.inputMeter().getBounds(), juce::Rectangle<int> (17, 405, 10, 216));
    EXPECT_EQ (a.outputCaption().getBounds(), juce::Rectangle<int> (27, 621, 20, 14));
    EXPECT_EQ (a.slot (1).getBounds(), juce::Rectangle<int> (271, 405, 197, 125));
    EXPECT_EQ (a.lSlider().getBounds(), juce::Rectangle<int> (724, 612, 166, 23));
    // The 460 by 50 strip is centred on the plotter: (900 - 460) / 2 = 220 across and 24 + 381 / 2
    // - 25 = 189.5, truncated to 189, down.
    EXPECT_EQ (a.warning().getBounds(), juce::Rectangle<int> (220, 189, 460, 50));

    // Growing by 300 by 150 pushes everything below the plotter down 150 (405 to 555), widens each
    // slot from 197 to 250, and re-centres the strip at (1200 - 460) / 2 = 370 across.
    editor->setSize (1200, 800);
    EXPECT_EQ (a.slot (3).getBounds(), juce::Rectangle<int> (855, 555, 250, 125));
    // Down, the strip follows the taller plotter: 24 + 531 / 2 - 25 = 264.5, truncated to 264.
    EXPECT_EQ (a.warning().getPosition(), juce::Point<int> (370, 264));
    EXPECT_EQ (a.inputMeter().getBounds(), juce::Rectangle<int> (17, 555, 10, 216));

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The minimum equals the starting size, so the editor can only grow, up to 5000 each way.
    EXPECT_EQ (limits->getMinimumWidth(), 900);
    EXPECT_EQ (limits->getMinimumHeight(), 650);
    EXPECT_EQ (limits->getMaximumWidth(), 5000);
    EXPECT_EQ (limits->getMaximumHeight(), 5000);
}

TEST (EditorMeters, ShowTheLevelWhateverNumberOfChannelsTheDeviceOpens)
{
    // The player prepares the processor with as many channels as the device opened: one on a
    // JACK device, two on most ALSA devices and interfaces. The generator plays at its default
    // level (-12 dB peak) with the output looped back to input 1; each meter is 10 pixels wide.
    quorlo::test::ignoreXErrors();

    // Counts opaque pixels within 7 of the colour in each of red, green and blue, so shading close
    // to the colour still counts while translucent pixels do not.
    const auto countPixelsNear = [] (const juce::Image& image, juce::Colour colour)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (std::abs (c.getRed() - colour.getRed()) < 8 && std::abs (c.getGreen() - colour.getGreen()) < 8
                    && std::abs (c.getBlue() - colour.getBlue()) < 8 && c.getAlpha() == 255)
                    ++count;
            }

        return count;
    };

    // One, two, three and eight channels: the level must show whatever number of channels the
    // device opened.
    for (const int channels : { 1, 2, 3, 8 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        // A fresh processor per count, so no meter state carries over from the previous case.
        PluginProcessor processor;

        // One fixed time for every block and paint: the meters neither decay nor drop a hold.
        for (auto* source : { &processor.inputLevelSource, &processor.outputLevelSource })
            source->setClock ([] { return (juce::int64) 100000; });

        // Runs the processor at 44100 Hz in 512-sample blocks with its output fed back to its
        // input, opening the given number of input and output channels.
        quorlo::test::Loopback loop (processor, 44100.0, 512, 1, {}, channels, channels);
        loop.prepare();
        quorlo::test::flushMessages();   // the switch-off of the prepare reaches the Values
        // Switched on only after the flush, so the switch-off that the prepare posts cannot land
        // after it and turn the generator off again.
        processor.generatorOn = true;
        quorlo::test::flushMessages();
        loop.runBlocks (40);             // past the fade-in and a full RMS window of the meters

        // A sine's RMS is its peak over the square root of 2: a -12 dB peak of about 0.25 gives
        // 0.25 / 1.414, about 0.177 or -15 dB, within 0.01.
        EXPECT_NEAR (processor.outputLevelSource.getRMSLevel (0), 0.25f / std::sqrt (2.0f), 0.01f);
        EXPECT_NEAR (processor.inputLevelSource.getRMSLevel (0), 0.25f / std::sqrt (2.0f), 0.01f);

        // Made only after the blocks have run, so its first paint reads settled levels.
        std::unique_ptr<PluginEditor> editor (dynamic_cast<PluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        quorlo::PluginEditorTestAccess access (*editor);

        for (auto* meter : { &access.inputMeter(), &access.outputMeter() })
        {
            SCOPED_TRACE (meter == &access.inputMeter() ? "input meter" : "output meter");
            // The pixel threshold below assumes this 10-pixel width.
            ASSERT_EQ (meter->getWidth(), 10);
            // The snapshot paints the meter at the fixed clock time; the count must pass 6 × 90 =
            // 540, leaving room for about ten rows fewer than the expected bar.
            const auto image = meter->createComponentSnapshot (meter->getLocalBounds());

            // -15 dB RMS fills three quarters of the bar, the half below -30 dB in the low
            // colour: one bar, 6 pixels wide and about 100 high there.
            EXPECT_GT (countPixelsNear (image, juce::Colour (0xff008000)), 6 * 90);
        }
    }
}

TEST_F (EditorTest, GeneratorAlreadyOnShowsStopWithoutRestart)
{
    // The editor from SetUp is dropped so that a new one is built while the generator is already
    // on.
    editor.reset();
    processor.generatorOn = true;
    processor.restartRequested = false;
    // A new editor reads the running state as it is built; restartRequested still false afterwards
    // shows that building it asked for no restart.
    editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));

    auto a = access();
    // Only the start/stop button shows the running generator at construction; the generator and
    // sweep buttons keep their start texts.
    EXPECT_EQ (a.startStop().getButtonText(), "stop");
    EXPECT_EQ (a.generator().getButtonText(), "start generator");
    EXPECT_EQ (a.sweep().getButtonText(), "start swipe");
    EXPECT_FALSE (processor.restartRequested.load());
}

TEST_F (EditorTest, PressingStartDrivesTheProcessorSwitches)
{
    auto a = access();
    processor.restartRequested = false;
    // The click's effects reach the processor's Values through messages, delivered by the flush
    // below.
    a.startStop().triggerClick();
    quorlo::test::flushMessages();

    // One press on start sets three things: a restart request, the generator switch and the sweep
    // switch.
    EXPECT_TRUE (processor.restartRequested.load());
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());
    EXPECT_TRUE ((bool) processor.sweeping.getValue());
    // The sweep button follows the sweeping Value, so its text is the pause form now.
    EXPECT_EQ (a.sweep().getButtonText(), "pause swipe");

    // The processor turning its switches off (device restarted) moves the buttons back.
    processor.restartRequested = false;
    // Setting the Values here does what the processor does when it turns its switches off; the
    // flush delivers their change messages to the editor's listeners.
    processor.generatorOn = false;
    processor.sweeping = false;
    quorlo::test::flushMessages();
    EXPECT_EQ (a.generator().getButtonText(), "start generator");
    EXPECT_EQ (a.sweep().getButtonText(), "start swipe");
    EXPECT_EQ (a.startStop().getButtonText(), "start");
    // exchange(false) checks and clears in one step: the buttons moving back must not ask for
    // another restart.
    EXPECT_FALSE (processor.restartRequested.exchange (false));

    // The first click may already set the flag; it is cleared in between so the check covers the
    // second click alone.
    a.clear().triggerClick();
    processor.resetTableRequested = false;
    a.clear().triggerClick();
    quorlo::test::flushMessages();
    EXPECT_TRUE (processor.resetTableRequested.load());
}

TEST_F (EditorTest, WarningStripShowsTheTextOfTheFlagThatIsSet)
{
    struct Case { bool signalTooLow, noInputChannel; const char* text; };
    // With both flags set, the no-input-channel text is the one shown.
    const Case cases[] = {
        { true,  false, "Signal level is too low, please adjust volume" },
        { false, true,  "No input channel, please configure audio" },
        { true,  true,  "No input channel, please configure audio" },
    };

    auto a = access();
    // On for the whole loop, since the strip shows only while the generator is on.
    processor.generatorOn = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        processor.signalTooLow = c.signalTooLow;
        processor.noInputChannel = c.noInputChannel;
        // timerCallback is called directly, so each check sees exactly one update with no wait on
        // the real timer.
        editor->timerCallback();
        EXPECT_TRUE (a.warning().isVisible());
        EXPECT_EQ (a.warning().getText(), c.text);

        // Both flags cleared so the strip hides again before the next case and no case inherits
        // the last one's state.
        processor.signalTooLow = false;
        processor.noInputChannel = false;
        editor->timerCallback();
        EXPECT_FALSE (a.warning().isVisible());
    }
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

    // With the generator off the strip hides, though both flags are still set.
    processor.generatorOn = false;
    editor->timerCallback();
    EXPECT_FALSE (a.warning().isVisible());

    // sendNotificationSync runs the toggle's listeners at once, yet the R and L row stays hidden
    // until the next timer tick.
    a.fluxetLoad().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (a.rSlider().isVisible());
    editor->timerCallback();

    for (juce::Component* c : { (juce::Component*) &a.rSlider(), (juce::Component*) &a.lSlider(),
                                (juce::Component*) &a.rLabel(), (juce::Component*) &a.lLabel() })
        EXPECT_TRUE (c->isVisible());

    // Off again: the next tick hides the whole row, its labels included.
    a.fluxetLoad().setToggleState (false, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_FALSE (a.lLabel().isVisible());
}

TEST_F (EditorTest, DestroyedEditorHearsNoMoreSwitchChanges)
{
    // The switches change after the editor is gone, and the flush delivers their change messages;
    // they would reach the editor if it were still registered as a listener.
    editor.reset();
    processor.generatorOn = true;
    processor.sweeping = true;
    quorlo::test::flushMessages();   // would reach a deleted listener (caught by the sanitizer build)
    // Only marks the test passed; a fault during the flush above is what would fail it.
    SUCCEED();
}

//==============================================================================
TEST_F (EditorTest, CaptureWithoutDataShowsTheNoDataBox)
{
    auto a = access();
    // Cleared first, so a capture that wrongly asked for a reset would show up below.
    processor.resetTableRequested = false;
    // The live table is empty here, so the capture has nothing to copy.
    a.slot (0).onMainButton();

    auto* box = findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    // An AlertWindow's component name is its title.
    EXPECT_EQ (box->getName(), "No Data");
    EXPECT_TRUE (a.slot (0).isEmpty);
    // A refused capture leaves the slot empty and asks the processor for nothing.
    EXPECT_FALSE (processor.resetTableRequested.load());
}

TEST_F (EditorTest, CaptureShowHideAndClearASlot)
{
    auto a = access();
    const juce::Colour cyan (0xff00ffff);
    measureLiveCurve();
    processor.resetTableRequested = false;
    // Before the capture no cyan is drawn: the live curve uses another colour.
    EXPECT_FALSE (plotShowsColour (cyan));

    // The slot's main button captures while the slot is empty, then hides and shows the curve in
    // turn while it is filled.
    a.slot (0).onMainButton();   // capture
    clearLiveCurve();            // as the engine does on the reset request
    auto& slot = a.slot (0);
    ASSERT_FALSE (slot.isEmpty);
    EXPECT_FALSE (slot.isHidden);
    // The key has the form of a version-4 UUID: lower-case hex groups of 8-4-4-4-12, version digit
    // 4 and variant digit 8, 9, a or b.
    EXPECT_TRUE (std::regex_match (slot.key.toStdString(), std::regex ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
    EXPECT_TRUE (slot.name.isEmpty());
    // The slot kept all four points after the live table was cleared, so the capture copied the
    // data instead of sharing the live table.
    EXPECT_EQ (slot.table->points.size(), 4);
    EXPECT_EQ (slot.table->lastIndex, -1);
    // The capture asks the processor to reset its live table, so the next measurement starts
    // afresh.
    EXPECT_TRUE (processor.resetTableRequested.load());
    EXPECT_TRUE (plotShowsColour (cyan));

    const auto key = slot.key;
    // A filled, shown slot hides on its main button; the curve leaves the plot at once.
    slot.onMainButton();   // hide
    EXPECT_TRUE (slot.isHidden);
    EXPECT_FALSE (plotShowsColour (cyan));

    // Showing again keeps the key: only a new capture or load gives a new one.
    slot.onMainButton();   // show again under the same key
    EXPECT_FALSE (slot.isHidden);
    EXPECT_EQ (slot.key, key);
    EXPECT_TRUE (plotShowsColour (cyan));

    // Clearing empties the slot whatever its hidden state, and the curve leaves the plot.
    slot.onClear();
    EXPECT_TRUE (slot.isEmpty);
    EXPECT_FALSE (plotShowsColour (cyan));

    // A second capture gets a fresh key.
    measureLiveCurve();
    // The live table was filled again just before, so this is a capture, not a refusal.
    slot.onMainButton();
    EXPECT_NE (slot.key, key);
}

TEST_F (EditorTest, SaveAndLoadAPlotFileThroughTheSlots)
{
    // TemporaryFile only gives a name; the folder must be made before files go in it.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("pickup.quorlo");
    auto a = access();
    measureLiveCurve();
    a.slot (0).onMainButton();
    a.slot (0).name = "neck pickup";

    // Opens the save dialog for slot 0; isFileDialogOpen reports it until the dialog's result has
    // been handled.
    a.slot (0).onSave();
    EXPECT_TRUE (editor->isFileDialogOpen());
    // chooseInOpenDialog works for the save dialog as well, since it only sets the folder and name
    // and confirms.
    ASSERT_TRUE (chooseInOpenDialog (file));
    ASSERT_TRUE (waitForDialogToClose());
    ASSERT_TRUE (file.existsAsFile());

    // Load it into a hidden, filled slot: it is replaced, shown, and gets a key of its own.
    a.slot (3).onMainButton();   // capture into the yellow slot
    a.slot (3).onMainButton();   // hide it
    a.slot (0).onMainButton();   // and the cyan one, so only the loaded curve is drawn
    // Cleared so that only the loaded slot can put yellow into the plot.
    clearLiveCurve();
    ASSERT_TRUE (a.slot (3).isHidden);
    const auto oldKey = a.slot (3).key;

    // Loading into a filled, hidden slot is allowed; what it replaces is checked below.
    a.slot (3).onLoad();
    ASSERT_TRUE (chooseInOpenDialog (file));
    ASSERT_TRUE (waitForDialogToClose());

    const auto& loaded = a.slot (3);
    EXPECT_FALSE (loaded.isEmpty);
    EXPECT_FALSE (loaded.isHidden);
    EXPECT_EQ (loaded.name, "neck pickup");
    // Each load gives a key of its own, even when it brings back the very curve slot 0 was saved
    // from.
    EXPECT_NE (loaded.key, oldKey);
    EXPECT_NE (loaded.key, a.slot (0).key);
    EXPECT_EQ (loaded.table->points.size(), 4);
    // 0.6 is the second measured rms, read back exactly as it was written.
    EXPECT_EQ (loaded.table->points[1].rms, 0.6f);
    // The loaded slot shows at once in its own colour, yellow, the only curve not hidden.
    EXPECT_TRUE (plotShowsColour (juce::Colour (0xffffff00)));

    // A file that cannot be read leaves the slot as it was.
    const auto broken = folder.getFile().getChildFile ("broken.quorlo");
    // The tags are left open, so the file does not read as a plot file.
    broken.replaceWithText ("<plot><data>");
    const auto keyBefore = loaded.key;
    a.slot (3).onLoad();
    ASSERT_TRUE (chooseInOpenDialog (broken));
    ASSERT_TRUE (waitForDialogToClose());
    // Key and name unchanged show the failed load left the slot's curve in place.
    EXPECT_EQ (a.slot (3).key, keyBefore);
    EXPECT_EQ (a.slot (3).name, "neck pickup");
}

TEST_F (EditorTest, ExportWritesTheLiveCurveAndFilledSlots)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("curves.csv");
    auto a = access();
    measureLiveCurve();
    // Captured, then hidden by the second press; the export still takes it.
    a.slot (1).onMainButton();
    a.slot (1).onMainButton();   // hidden slots are exported too
    // The slot's name becomes its column heading in the export.
    a.slot (1).name = "bridge";
    // Filled again because the capture asked for a reset; the live curve is the DUT column.
    measureLiveCurve();
    // On before the export, so the check after it shows the generator is back on once the dialog
    // is done.
    a.generator().setToggleState (true, juce::sendNotificationSync);

    // Command 5 is Export; perform runs it as the menu item or Ctrl+E does.
    juce::ApplicationCommandTarget::InvocationInfo info (5);
    editor->perform (info);
    ASSERT_TRUE (chooseInOpenDialog (file));
    ASSERT_TRUE (waitForDialogToClose());
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());

    auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    // Tab-separated: the frequency column, then the live curve as DUT, then each filled slot by
    // name.
    EXPECT_EQ (lines[0], "Frequency, (Hz)\tDUT\tbridge");
    EXPECT_EQ (lines[1], "100.00\t0.0000\t0.0000");
    // removeEmptyStrings drops the empty string after the final line break, leaving the header and
    // one row per measured frequency.
    EXPECT_EQ (lines.size(), 5);   // the header and four frequencies
}

namespace
{
    /** While it exists, the default look-and-feel, which notes every alert box it makes. */
    struct AlertRecorder : juce::LookAndFeel_V4
    {
        // Every alert made through the default look-and-feel now passes through createAlertWindow
        // and is recorded; the destructor's nullptr returns JUCE to its own default, so only one
        // recorder may be alive at a time.
        AlertRecorder()  { juce::LookAndFeel::setDefaultLookAndFeel (this); }
        ~AlertRecorder() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2,
                                              const juce::String& button3, juce::MessageBoxIconType icon,
                                              int numButtons, juce::Component* associated) override
        {
            // Recorded before the box is made, so even a box closed at once is counted.
            alerts.push_back ({ title, message, icon });
            return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3,
                                                      icon, numButtons, associated);
        }

        struct Alert
        {
            juce::String title, message;
            juce::MessageBoxIconType icon;
        };

        // One entry per alert made while this recorder was the default, in the order they were
        // made.
        std::vector<Alert> alerts;
    };

    void closeAlerts()
    {
        // Delivers pending messages first, so an alert opened from a posted message exists before
        // the loop looks for it.
        quorlo::test::flushMessages();

        // Stops at the first modal that is not an AlertWindow, leaving a file dialog open for the
        // test to deal with.
        while (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            box->exitModalState (0);
    }
}

TEST_F (EditorTest, EveryFileDialogTakesTheTypedNameAndReturnConfirmsIt)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto a = access();
    // After this, slot 0 holds a named curve for the save and slot 1 is empty for the load.
    captureNamedCurve();   // the name is proposed as the file name, selected, so typing replaces it

    struct Case { const char* title; std::function<void()> open; juce::String typed; };
    const Case cases[] = {
        { "Save As",    [&] { a.slot (0).onSave(); }, "take2.quorlo" },
        { "Load Plot",  [&] { a.slot (1).onLoad(); }, "take2.quorlo" },
        { "CSV Export", [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); }, "take2.csv" },
    };

    for (const auto& c : cases)
    {
        // Each case opens its dialog, types a name through the window and confirms with Return.
        SCOPED_TRACE (c.title);
        c.open();
        auto* dialog = findModal<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        // The dialog's name is its title, which tells the three dialogs apart.
        ASSERT_EQ (dialog->getName(), c.title);
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        // Points the browser at the test folder, so the typed name is saved, loaded or exported
        // there.
        browser->setRoot (folder.getFile());

        // The focus is in the file-name box once the window has it ...
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
        {
            // Raised each round until it is active; on X a window gets the focus only once the
            // server has mapped it, which can take several rounds, up to ten seconds.
            if (! dialog->isActiveWindow())
                dialog->toFront (true);

            return dialog->hasKeyboardFocus (true);
        }, 10000));

        // The focused component must be a TextEditor directly inside the browser: its file-name
        // box.
        auto* nameBox = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (nameBox, nullptr);
        EXPECT_EQ (nameBox->getParentComponent(), browser);

        // ... and again when the window is given the focus afresh, as a window manager gives
        // it to a window that was mapped without it.
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        // Removing every focus and then calling handleFocusGain plays out a focus event arriving
        // from the window manager.
        juce::Component::unfocusAllComponents();
        peer->handleFocusGain();
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nameBox);

        // Typed through the window, the keys reach whatever has the focus.
        for (auto ch : c.typed)
            peer->handleKeyPress (juce::KeyPress ((int) ch, 0, ch));

        // The typed text fills the whole box, since the proposed name was selected and the first
        // key replaced it.
        EXPECT_EQ (nameBox->getText(), c.typed);

        // Return sent to the peer confirms the dialog, and the wait below covers the save, load or
        // export it starts.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitForDialogToClose());
    }

    // Saved under the typed name, loaded from it into the second slot, and exported.
    EXPECT_TRUE (folder.getFile().getChildFile ("take2.quorlo").existsAsFile());
    // Slot 1 was empty before; the load filled it with the saved curve, name included.
    EXPECT_FALSE (a.slot (1).isEmpty);
    EXPECT_EQ (a.slot (1).name, "neck pickup");
    // Slots 0 and 1 now both hold a curve named neck pickup, so the export has two such columns;
    // lines end in a carriage return and line feed.
    EXPECT_TRUE (folder.getFile().getChildFile ("take2.csv").loadFileAsString()
                   .startsWith ("Frequency, (Hz)\tDUT\tneck pickup\tneck pickup\r\n"));
}

TEST_F (EditorTest, ANameTypedWithoutAnExtensionIsWrittenAndAskedAboutWithTheDialogsOwn)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto a = access();
    captureNamedCurve();

    const auto inFolder = [this] (const char* name) { return folder.getFile().getChildFile (name); };
    // pickupB.quorlo exists beforehand, so saving as pickupB must ask before overwriting.
    ASSERT_TRUE (inFolder ("pickupB.quorlo").replaceWithText ("old"));
    // The folder the last case saves into by its typed path.
    ASSERT_TRUE (inFolder ("sub").createDirectory());

    // Kept as named std::function objects so each Case can hold a reference to one of them.
    const std::function<void()> save = [&] { a.slot (0).onSave(); };
    const std::function<void()> exportCurves = [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); };

    struct Case
    {
        const char* typed;
        const std::function<void()>& open;
        const char* written;
        bool asked;   // whether the written file existed, so that the dialog asks first
        const char* startsWith;
        bool bySaveButton = false;
    };

    // An extension is added to names typed without one: pickupA becomes pickupA.quorlo and
    // pickup.v2 becomes pickup.v2.quorlo, while run1.txt is written as typed. The second run1
    // finds the file the first wrote and so is asked about.
    const Case cases[] = {
        { "pickupA",   save,         "pickupA.quorlo",   false, "<?xml" },
        { "pickupB",   save,         "pickupB.quorlo",   true,  "<?xml" },
        { "pickup.v2", save,         "pickup.v2.quorlo", false, "<?xml" },
        { "run1",      exportCurves, "run1.csv",         false, "Frequency, (Hz)" },
        { "run1",      exportCurves, "run1.csv",         true,  "Frequency, (Hz)" },   // there now
        { "run1.txt",  exportCurves, "run1.txt",         false, "Frequency, (Hz)" },
        // In the folder typed with it (Return there first opens that folder, as JUCE's browser does).
        { "sub/pickupC", save,       "sub/pickupC.quorlo", false, "<?xml", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + " -> " + c.written);
        // A recorder per case, destroyed at the end of the iteration before the next one is made,
        // so its alerts start at zero.
        AlertRecorder recorder;
        c.open();
        auto* dialog = findModal<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        browser->setRoot (folder.getFile());
        // Sets the box's text as typing would, without keys.
        browser->setFileName (c.typed);

        // Confirmed with Return, as the other ways to confirm (the button, a double click) do.
        if (c.bySaveButton)
        {
            // Found by the browser's action verb, the text of the dialog's confirming button.
            auto* saveButton = findChild<juce::TextButton> (*dialog, [verb = browser->getActionVerb()] (juce::TextButton& b)
            {
                return b.getButtonText() == verb;
            });
            ASSERT_NE (saveButton, nullptr);
            saveButton->triggerClick();
        }
        else
        {
            // Return sent through the dialog's peer, as the window system would deliver it.
            dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        }

        // Delivers what confirming posted, such as the overwrite question, before it is looked
        // for.
        quorlo::test::flushMessages();

        if (c.asked)
        {
            // The overwrite question is an AlertWindow put on top of the file dialog.
            auto* question = findModal<juce::AlertWindow>();
            ASSERT_NE (question, nullptr);
            ASSERT_EQ (recorder.alerts.size(), 1u);
            // The question names the full path with the added extension, followed by a line break,
            // so the extension was applied before asking.
            EXPECT_TRUE (recorder.alerts[0].message.contains (inFolder (c.written).getFullPathName() + "\n"))
                << recorder.alerts[0].message;
            question->exitModalState (1);   // overwrite
        }
        else
        {
            EXPECT_TRUE (recorder.alerts.empty());
        }

        // The dialog must close on its own once confirmed, with the question answered where there
        // was one.
        ASSERT_TRUE (waitForDialogToClose());
        closeAlerts();
        // The first bytes tell the two kinds apart: an XML declaration for plot files, the CSV
        // header for exports.
        EXPECT_TRUE (inFolder (c.written).loadFileAsString().startsWith (c.startsWith));

        // When an extension was added, nothing may be written under the bare typed name.
        if (juce::String (c.written) != c.typed)
            EXPECT_FALSE (inFolder (c.typed).exists());
    }
}

TEST_F (EditorTest, EscapeCancelsEveryFileDialogWhereverItsFocusIsAndReturnStillCompletesIt)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto a = access();
    captureNamedCurve();

    const auto saved = folder.getFile().getChildFile ("take2.quorlo");
    const auto exported = folder.getFile().getChildFile ("take2.csv");
    const auto loadable = folder.getFile().getChildFile ("take1.quorlo");
    // Saves take1.quorlo first, so the load dialog has a real plot file to open when Return
    // completes it.
    a.slot (0).onSave();
    ASSERT_TRUE (chooseInOpenDialog (loadable));
    ASSERT_TRUE (waitForDialogToClose());
    ASSERT_TRUE (loadable.existsAsFile());

    struct Dialog
    {
        const char* title;
        std::function<void()> open;
        juce::String name;                // typed, or in the file-name box when Escape is pressed
        std::function<bool()> completed;  // what confirming with that name does
    };

    // Each dialog pairs the name confirmed or left in the box with a check for what confirming
    // would have made: the saved file, a filled slot 1 or the exported file.
    const Dialog dialogs[] = {
        { "Save As",    [&] { a.slot (0).onSave(); }, saved.getFileName(), [&] { return saved.existsAsFile(); } },
        { "Load Plot",  [&] { a.slot (1).onLoad(); }, loadable.getFileName(), [&] { return ! a.slot (1).isEmpty; } },
        { "CSV Export", [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); },
          exported.getFileName(), [&] { return exported.existsAsFile(); } },
    };

    using FindFocus = std::function<juce::Component* (juce::FileBrowserComponent&)>;
    // Looks only at the browser's direct children, so the text editor inside the folder combo box
    // is not taken for the file-name box.
    const FindFocus nameBox = [] (juce::FileBrowserComponent& browser) -> juce::Component*
    {
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                return box;

        return nullptr;
    };

    struct Press
    {
        const char* name;
        FindFocus focus;
        const char* key;
        bool completes;
    };

    // Return comes last for each dialog: it leaves its file or its loaded slot behind.
    const Press presses[] = {
        { "Escape in the file-name box", nameBox, "Escape", false },
        { "Escape in the file list", [] (juce::FileBrowserComponent& b)
          {
              // Only a visible ListBox: the first one under the browser that the user can reach is
              // the file list.
              return findChild<juce::ListBox> (b, [] (juce::ListBox& list) { return list.isVisible(); });
          }, "Escape", false },
        { "Escape in the folder box", [] (juce::FileBrowserComponent& b) { return findChild<juce::ComboBox> (b); }, "Escape", false },
        { "Escape while typing a folder", [] (juce::FileBrowserComponent& b) -> juce::Component*
          {
              // Opening the combo box's editor puts a typed folder path in progress, and that
              // editor is the focus target for Escape.
              auto* folderBox = findChild<juce::ComboBox> (b);
              folderBox->showEditor();
              return findChild<juce::TextEditor> (*folderBox);
          }, "Escape", false },
        { "Escape on the folder-up button", [] (juce::FileBrowserComponent& b) { return findChild<juce::DrawableButton> (b); }, "Escape", false },
        { "Return after the typed name", nameBox, "Return", true },
    };

    for (const auto& d : dialogs)
    {
        for (const auto& p : presses)
        {
            SCOPED_TRACE (juce::String (d.title) + ": " + p.name);
            // Each press gets a fresh dialog: every case ends with the dialog closed.
            d.open();
            auto* dialog = findModal<juce::FileChooserDialogBox>();
            ASSERT_NE (dialog, nullptr);
            ASSERT_EQ (dialog->getName(), d.title);
            auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
            ASSERT_NE (browser, nullptr);
            browser->setRoot (folder.getFile());

            // Some targets, such as the combo box's editor, exist only once this lambda has run.
            auto* target = p.focus (*browser);
            ASSERT_NE (target, nullptr);

            // The keys go to the window that has the X server's input focus, as a user's do.
            ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
            {
                // Raises the dialog and moves the focus each round until the X window and the
                // target both have it; keys sent by xdotool go to the X focus, so sending them
                // earlier could lose them.
                if (! dialog->isActiveWindow())
                    dialog->toFront (true);

                if (! target->hasKeyboardFocus (true))
                    target->grabKeyboardFocus();

                // The peer's isFocused reports the X focus, which the keys need, beside JUCE's own
                // focus.
                return dialog->getPeer()->isFocused() && target->hasKeyboardFocus (true);
            }, 10000));

            // For Return the name is really typed, so the keys also show that the name box takes
            // input.
            if (p.completes)
                pressKeys ({ "type", "--delay", "20", d.name });
            else
                browser->setFileName (d.name);   // what confirming would choose

            // Escape cancels from every focus position, and Return confirms from the name box.
            pressKeys ({ "key", p.key });
            EXPECT_TRUE (waitForDialogToClose());
            // completed() is false after each Escape and true after Return.
            EXPECT_EQ (d.completed(), p.completes);

            // A dialog that stayed open after the press is cancelled here, so the next case starts
            // without one.
            if (editor->isFileDialogOpen())
                dialog->exitModalState (0);

            ASSERT_TRUE (waitForDialogToClose());
        }
    }
}

TEST_F (EditorTest, AFailedSaveOrExportSaysSoAndLeavesTheFileAndTheGenerator)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    // A real folder, with a space in its name, chosen where a file is expected.
    const auto chosenFolder = folder.getFile().getChildFile ("chosen folder");
    ASSERT_TRUE (chosenFolder.createDirectory());
    // Reset to old before each case, so a refused write shows as kept still reading old.
    const auto kept = folder.getFile().getChildFile ("kept");
    // 86 copies of a three-byte UTF-8 sequence make a 258-byte name, over the 255 bytes the reason
    // gives as the limit.
    const auto tooLong = folder.getFile().getChildFile (juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\xbc\xa2"), 86));
    const auto tooLongReason = "Its name is too long: a file name can take at most 255 bytes, and this one takes 258. Nothing was written.";

    auto a = access();
    measureLiveCurve();
    a.slot (0).onMainButton();
    a.slot (0).name = "neck";
    // On before every case, so the check after each one shows that failing leaves the generator as
    // it was.
    a.generator().setToggleState (true, juce::sendNotificationSync);

    const std::function<void()> save = [&] { a.slot (0).onSave(); };
    const std::function<void()> exportCurves = [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); };
    // For cases with nothing to do while the dialog is open; cases hold their actions by
    // reference.
    const std::function<void()> nothing = [] {};

    struct Case
    {
        const char* what;
        const std::function<void()>& open;
        juce::File target;
        rlim_t sizeLimit;                        // 0: none
        const std::function<void()>& meanwhile;  // while the dialog is open
        const char* title;                       // nullptr: no alert
        const char* reason;
    };

    // The size limit of 8 bytes makes writing the file fail with File too large. The refilled case
    // clears and recaptures slot 0 while the dialog is open, which gives the slot a new key, so
    // the save refuses.
    const Case cases[] = {
        { "a save that works",    save,         kept,         0, nothing, nullptr, "" },
        { "save to a folder",     save,         chosenFolder, 0, nothing, "Could not save",
          "It is a folder, not a file." },
        { "save on a full disk",  save,         kept,         8, nothing, "Could not save",
          "The file could not be written and was left as it was (File too large)." },
        { "export to a folder",   exportCurves, chosenFolder, 0, nothing, "Could not export",
          "It is a folder, not a file." },
        { "export on a full disk", exportCurves, kept,        8, nothing, "Could not export",
          "The file could not be written and was left as it was (File too large)." },
        { "save of a slot refilled meanwhile", save, kept,    0, [&] { a.slot (0).onClear(); a.slot (0).onMainButton(); },
          "Could not save", "The slot no longer holds the curve it held when the dialog opened." },
        { "save under a name too long", save, tooLong,        0, nothing, "Could not save", tooLongReason },
        { "export under a name too long", exportCurves, tooLong, 0, nothing, "Could not export", tooLongReason },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AlertRecorder recorder;
        ASSERT_TRUE (kept.replaceWithText ("old"));

        // Opens the dialog and then runs the meanwhile step while it is still open.
        c.open();
        c.meanwhile();

        {
            // The limit applies only across the choice and the write, and is lifted before kept is
            // read and written again.
            std::optional<quorlo::test::ScopedFileSizeLimit> limit;

            if (c.sizeLimit > 0)
                limit.emplace (c.sizeLimit);

            ASSERT_TRUE (chooseInOpenDialog (c.target));
            ASSERT_TRUE (waitForDialogToClose());
            // Delivers the result of the write, and any alert it opens, before the checks.
            quorlo::test::flushMessages();
        }

        // Whatever the outcome, the generator is on after the dialog.
        EXPECT_TRUE ((bool) processor.generatorOn.getValue());
        // A refused write into the folder leaves it a folder.
        EXPECT_TRUE (chosenFolder.isDirectory());

        if (c.title == nullptr)
        {
            EXPECT_TRUE (recorder.alerts.empty());
            // A save that worked replaced old with the plot file's XML.
            EXPECT_TRUE (kept.loadFileAsString().startsWith ("<?xml"));
        }
        else
        {
            ASSERT_EQ (recorder.alerts.size(), 1u);
            EXPECT_EQ (recorder.alerts[0].title, c.title);
            // The message is the full path, a blank line, then the reason.
            EXPECT_EQ (recorder.alerts[0].message, c.target.getFullPathName() + "\n\n" + c.reason);
            EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
            // Failing writes leave kept exactly as it was.
            EXPECT_EQ (kept.loadFileAsString(), "old");
        }

        closeAlerts();
    }
}

TEST_F (EditorTest, ARefusedPlotFileSaysWhyAndLeavesTheSlot)
{
    const auto folderFile = folder.getFile();
    ASSERT_TRUE (folderFile.createDirectory());
    const auto notAPlot = folderFile.getChildFile ("notes.quorlo");
    ASSERT_TRUE (notAPlot.replaceWithText ("<plot><data>"));
    const auto empty = folderFile.getChildFile ("empty.quorlo");
    ASSERT_TRUE (empty.create());
    const auto pipe = folderFile.getChildFile ("pipe.quorlo");
    // mkfifo makes a named pipe, not an ordinary file; 0600 allows only the owner to read and
    // write it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = folderFile.getChildFile ("big.quorlo");
    // One byte over PlotFile::maxFileSize, all zeros; the reason names the cap as 4 MiB.
    const juce::MemoryBlock bigBytes ((size_t) quorlo::PlotFile::maxFileSize + 1, true);
    ASSERT_TRUE (big.replaceWithData (bigBytes.getData(), bigBytes.getSize()));
    const auto link = folderFile.getChildFile ("moved.quorlo");
    // Makes moved.quorlo a link to gone.quorlo, which is never created, so the link points at
    // nothing.
    ASSERT_TRUE (folderFile.getChildFile ("gone.quorlo").createSymbolicLink (link, true));

    auto a = access();
    measureLiveCurve();
    a.slot (2).onMainButton();
    a.slot (2).name = "kept";
    const auto key = a.slot (2).key;
    // The table's address is kept, so the slot is shown to keep the very same table, not an equal
    // copy.
    const auto* table = a.slot (2).table.get();

    enum class How { named, openPressed, doubleClicked };
    struct Case { const char* what; juce::File chosen; How how; const char* reason; };
    // Named files go through chooseInOpenDialog; the link to nothing also goes through the Open
    // button and a double click, the two ways a user confirms a file from the dialog.
    const Case cases[] = {
        { "a folder",                          folderFile, How::named,         "It is a folder, not a plot file." },
        { "not a plot file",                   notAPlot,   How::named,         "It is not a plot file, or it is damaged." },
        { "an empty file",                     empty,      How::named,         "It is empty." },
        { "a pipe",                            pipe,       How::named,         "It is not an ordinary file (it may be a pipe or a device), so it is not a plot file." },
        { "a file over the size cap",          big,        How::named,         "It is larger than the 4 MiB that a plot file can be." },
        { "a link to nothing, Open pressed",   link,       How::openPressed,   "The file does not exist." },
        { "a link to nothing, double clicked", link,       How::doubleClicked, "The file does not exist." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AlertRecorder recorder;
        // Each case opens a new load dialog on the same filled slot.
        a.slot (2).onLoad();

        if (c.how == How::named)
            ASSERT_TRUE (chooseInOpenDialog (c.chosen));
        else
            ASSERT_TRUE (confirmInOpenDialog (c.chosen, c.how == How::doubleClicked));

        ASSERT_TRUE (waitForDialogToClose());
        // Delivers the load's result, and its alert, before the checks.
        quorlo::test::flushMessages();

        ASSERT_EQ (recorder.alerts.size(), 1u);
        EXPECT_EQ (recorder.alerts[0].title, "Could not load");
        EXPECT_EQ (recorder.alerts[0].message, c.chosen.getFullPathName() + "\n\n" + c.reason);
        EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);

        // Key, name, table and shown state all unchanged: the refused file touched nothing.
        EXPECT_EQ (a.slot (2).key, key);
        EXPECT_EQ (a.slot (2).name, "kept");
        EXPECT_EQ (a.slot (2).table.get(), table);
        EXPECT_FALSE (a.slot (2).isHidden);
        closeAlerts();
    }

    // Cancelled with a link to nothing named: nothing happens.
    AlertRecorder recorder;
    // The link's name is set, then the dialog is cancelled with result 0; a cancel raises no
    // alert, whatever name the box holds.
    a.slot (2).onLoad();
    auto* dialog = findModal<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName (link.getFileName());
    dialog->exitModalState (0);
    ASSERT_TRUE (waitForDialogToClose());
    quorlo::test::flushMessages();
    EXPECT_TRUE (recorder.alerts.empty());
}

TEST_F (EditorTest, SaveOnAnEmptySlotDoesNothing)
{
    // Slot 2 was never filled, so save opens no dialog.
    access().slot (2).onSave();
    EXPECT_FALSE (editor->isFileDialogOpen());
}

//==============================================================================
TEST_F (EditorTest, CommandListAndInfo)
{
    juce::Array<juce::CommandID> ids;
    editor->getAllCommands (ids);
    // Without a JUCE application instance the list leaves out the audio command 6, in the order 5,
    // 9, 10, 8.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 5, 9, 10, 8 }));   // the test binary is no JUCE application

    // The menu is taken before the switch, for comparison with the stand-alone one.
    const auto plainFileMenu = editor->getMenuForIndex (0, "File");

    // As a stand-alone program the audio settings command joins the list and the File menu.
    const auto saved = juce::JUCEApplicationBase::createInstance;
    // A non-null createInstance makes the editor built next act as a stand-alone program; the
    // saved pointer is put back before any check could return early.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // The new editor reads the application state as it is built, so the editor is rebuilt inside
    // the switch.
    editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
    editor->getAllCommands (ids);
    const auto fileMenu = editor->getMenuForIndex (0, "File");
    juce::JUCEApplicationBase::createInstance = saved;
    // As a stand-alone program, 6 comes after 10 and before 8.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 5, 9, 10, 6, 8 }));

    struct Case { int id; const char* name; const char* description; const char* category; };
    const Case cases[] = {
        { 5,  "Export",     "Export visible plots to CSV file", "File" },
        { 6,  "Audio",      "Adjust audio settings",            "Settings" },
        { 8,  "About",      "About Quorlo",                     "Help" },
        { 9,  "Get Help",   "Customer Service",                 "Help" },
        { 10, "Get Fluxet", "Online Store",                     "Help" },
    };

    for (const auto& c : cases)
    {
        juce::ApplicationCommandInfo info (c.id);
        editor->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, c.category);
        // No command carries flags.
        EXPECT_EQ (info.flags, 0);
        // Export alone has a default key.
        EXPECT_EQ (info.defaultKeypresses.size(), c.id == 5 ? 1 : 0) << c.name;
    }

    const auto keys = access().commands().getKeyMappings()->getKeyPressesAssignedToCommand (5);
    ASSERT_EQ (keys.size(), 1);
    // The key mapping for Export is Ctrl+E.
    EXPECT_EQ (keys[0], juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 0));

    // Lists each menu item as its id and text, so menus compare as string arrays.
    auto entries = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

        return texts;
    };

    EXPECT_EQ (editor->getMenuBarNames(), juce::StringArray ({ "File", "Help" }));
    EXPECT_EQ (entries (fileMenu), juce::StringArray ({ "5 Export", "6 Audio" }));
    EXPECT_EQ (entries (plainFileMenu), juce::StringArray ({ "5 Export" }));
    EXPECT_EQ (entries (editor->getMenuForIndex (1, {})), juce::StringArray ({ "8 About", "9 Get Help", "10 Get Fluxet" }));
    // There are only two menus, so index 2 gives an empty one.
    EXPECT_TRUE (editor->getMenuForIndex (2, {}).getNumItems() == 0);
}

TEST_F (EditorTest, EachMenuChoiceIsCarriedOutOnce)
{
    // perform accepts About, Get Help and Get Fluxet.
    for (int id : { 8, 9, 10 })
    {
        juce::ApplicationCommandTarget::InvocationInfo info (id);
        EXPECT_TRUE (editor->perform (info));
    }

    // Through menuItemSelected the command items Export and Audio open nothing, so a menu choice
    // is not carried out a second time beside the command manager.
    editor->menuItemSelected (5, 0);
    editor->menuItemSelected (6, 0);
    quorlo::test::flushMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_FALSE (editor->isFileDialogOpen());

    // Without a parent command target there is nowhere to pass the audio command.
    juce::ApplicationCommandTarget::InvocationInfo audio (6);
    // perform returns false when the audio command has nowhere to go.
    EXPECT_FALSE (editor->perform (audio));
}

TEST_F (EditorTest, ExportTurnsTheGeneratorOffWhileItsDialogIsOpen)
{
    auto a = access();
    // The toggle's listeners turn the generator on at once.
    a.generator().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE ((bool) processor.generatorOn.getValue());

    // Ctrl+E through the editor's key mappings.
    EXPECT_TRUE (access().commands().getKeyMappings()->keyPressed (juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 0), editor.get()));
    EXPECT_TRUE (editor->isFileDialogOpen());
    // Opening the export dialog turns the generator off, and the button text follows.
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());
    EXPECT_EQ (a.generator().getButtonText(), "start generator");

    auto* dialog = findModal<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "CSV Export");

    // A second export while the dialog is open does nothing and leaves the generator to the first.
    juce::ApplicationCommandTarget::InvocationInfo again (5);
    // The second export opens nothing and does not touch the saved generator state.
    editor->perform (again);
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());

    dialog->exitModalState (0);   // Cancel
    // Once the cancelled dialog is gone, the generator is back on and its button says so.
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! editor->isFileDialogOpen(); }));
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());
    EXPECT_EQ (a.generator().getButtonText(), "stop generator");
}

// Export only brings the generator back to its state before the dialog, so an off generator stays
// off.
TEST_F (EditorTest, ExportLeavesAnOffGeneratorOff)
{
    juce::ApplicationCommandTarget::InvocationInfo info (5);
    EXPECT_TRUE (editor->perform (info));
    auto* dialog = findModal<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    dialog->exitModalState (0);
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! editor->isFileDialogOpen(); }));
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());
}

TEST_F (EditorTest, AboutBox)
{
    // aboutMessage takes the bit count to write into its second line.
    const auto lines = juce::StringArray::fromLines (PluginEditor::aboutMessage (64));
    EXPECT_EQ (lines[0], "Version 1.2.293");
    EXPECT_EQ (lines[1], "64 bit edition");

    // Item 8 from the Help menu, index 1, opens the box.
    editor->menuItemSelected (8, 1);
    auto* box = findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Quorlo");
    EXPECT_EQ (sizeof (void*), 8u);   // this build says "64 bit edition"
}

TEST_F (EditorTest, HelpLinksReachTheBrowserOrShowTheirAddress)
{
    // Stand-in browser openers that record the address they were given and end with the
    // status given; the search path holds nothing else, so no real browser is started.
    const juce::TemporaryFile folder;
    // This local folder hides the fixture's folder member; it becomes the whole PATH, so the
    // script written there is the only xdg-open that can be found.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto record = folder.getFile().getChildFile ("opened.txt");
    const auto filesRecord = folder.getFile().getChildFile ("files.txt");
    const auto opener = folder.getFile().getChildFile ("xdg-open");

    // A file the program holds open (as it holds its audio device), which the browser it
    // starts must not take along.
    const auto held = folder.getFile().getChildFile ("held-by-the-program");
    ASSERT_TRUE (held.replaceWithText ("x"));
    // Opened without O_CLOEXEC, so a child would inherit the descriptor unless it is closed for
    // it; the script's list of its own descriptors must not show this file.
    const auto heldFile = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (heldFile, 0);

    struct Case { int id; const char* address; const char* opener; bool boxShown; };
    // A status of 0 means the opener took the address, so no box follows; a nonzero status or no
    // opener at all must show the address box instead.
    const Case cases[] = {
        { 9,  "https://www.example.com/help",           "exit 0", false },
        { 10, "https://www.example.com/product/fluxet", "exit 0", false },
        { 9,  "https://www.example.com/help",           "exit 4", true },    // no browser behind it
        { 10, "https://www.example.com/product/fluxet", nullptr,  true },    // no opener at all
    };

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // The last argument 1 replaces any PATH already set.
    setenv ("PATH", folder.getFile().getFullPathName().toRawUTF8(), 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        SCOPED_TRACE (c.opener != nullptr ? c.opener : "no opener");
        // Both files go each case, so the case with no opener really has none and a stale record
        // cannot pass.
        record.deleteFile();
        opener.deleteFile();

        if (c.opener != nullptr)
        {
            // The script writes its first argument to a .tmp file and renames it, so the record
            // appears whole and is never read half written. It lists /proc/$$/fd, its own open
            // descriptors, then ends with the case's status.
            ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".tmp'\n"
                                                 "/bin/ls -l /proc/$$/fd/ > '" + filesRecord.getFullPathName() + "'\n"
                                                 "/bin/mv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n"
                                                 + c.opener + "\n", false, false, "\n"));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }

        // Index 1 is the Help menu.
        editor->menuItemSelected (c.id, 1);

        if (c.opener != nullptr)
        {
            // Waits up to ten seconds for the record, written by a separate process.
            EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return record.existsAsFile(); }, 10000));
            EXPECT_EQ (record.loadFileAsString(), c.address);
            // The held file is not among the script's open descriptors.
            EXPECT_FALSE (filesRecord.loadFileAsString().contains (held.getFileName()));
        }

        if (! c.boxShown)
        {
            // The opener has ended once it has written; a box would follow its end at once.
            quorlo::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 500);
            // No modal arrived within the 500 ms above.
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            continue;
        }

        auto* box = findModal<juce::AlertWindow>();
        ASSERT_NE (box, nullptr);
        // The box shows the address in a text field named address.
        EXPECT_EQ (box->getTextEditorContents ("address"), c.address);
        auto* field = box->getTextEditor ("address");
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->isReadOnly());
        // The address is selected, so a copy takes all of it.
        EXPECT_EQ (field->getHighlightedText(), c.address);   // selected, ready to copy

        // "Copy" puts the address on the clipboard and closes the box.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        // The clipboard gets other text first, so the check below shows that Copy wrote the
        // address.
        juce::Button* copy = nullptr;
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Copy")
                copy = button;
        ASSERT_NE (copy, nullptr);
        copy->triggerClick();
        // Copy also closes the box.
        EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.address);
    }

    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::close (heldFile);
}

TEST_F (EditorTest, WindowHandsTheKeyboardFocusToTheEditor)
{
    juce::DocumentWindow window ("Quorlo", juce::Colours::black, juce::DocumentWindow::allButtons);
    // Non-owned, so the fixture still deletes the editor; true resizes the window to fit it.
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);

    // When the window takes the focus, the editor gets it, so Ctrl+E works at once. The
    // window asks for the focus until the X server has mapped it and can give it.
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&]
    {
        // Raised each round until X has mapped it and given it the focus.
        if (! window.isActiveWindow())
            window.toFront (true);

        return editor->hasKeyboardFocus (false);
    }, 10000));

    // Ctrl+E goes to the window's peer, so it must travel from the window to the editor's key
    // mappings.
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 'e'));

    // Export's dialog opened, so the shortcut worked as soon as the window had the focus.
    EXPECT_TRUE (editor->isFileDialogOpen());

    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);

    quorlo::test::flushMessages();
    // The editor is removed from the window before the window is destroyed, so the window leaves
    // it alone.
    window.clearContentComponent();
}

//==============================================================================
namespace
{
    /** The editor in a window of its own that has the keyboard focus, and keys pressed there
        as the window system hands them over.
    */
    struct KeyboardTest : EditorTest
    {
        // Puts the editor in a shown window and waits until the editor itself holds the keyboard
        // focus, so that every test starts from there.
        void SetUp() override
        {
            EditorTest::SetUp();
            window = std::make_unique<juce::DocumentWindow> ("Quorlo", juce::Colours::black, juce::DocumentWindow::allButtons);
            window->setContentNonOwned (editor.get(), true);
            window->setVisible (true);

            // The window system's focus event hands the focus to the editor (no message has been
            // handled since the window was shown, so that event is still to come). Waiting for it
            // here keeps it from taking the focus back to the editor in the middle of a test.
            juce::Component::unfocusAllComponents();

            // Asks the peer for the focus each round until the window is active and the editor
            // itself, not a child, holds it.
            ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
            {
                if (! window->isActiveWindow())
                    window->getPeer()->grabFocus();

                return editor->hasKeyboardFocus (false);
            }, 10000));
        }

        // Closes modals, then detaches the editor from the window and deletes the window, before
        // the base TearDown deletes the editor.
        void TearDown() override
        {
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);

            quorlo::test::flushMessages();
            window->clearContentComponent();
            window.reset();
            EditorTest::TearDown();
        }

        // Goes through the peer as a window system key event would, then flushes, so the effects
        // of the key are done before the caller looks.
        void press (const juce::KeyPress& key)
        {
            window->getPeer()->handleKeyPress (key);
            quorlo::test::flushMessages();
        }

        // Flushes before checking, so any focus change the grab posts has happened.
        void focus (juce::Component& c)
        {
            c.grabKeyboardFocus();
            quorlo::test::flushMessages();
            ASSERT_TRUE (c.hasKeyboardFocus (false));
        }

        /** What the user sees has the focus, by the text next to it. */
        juce::String nameOfFocused()
        {
            // Named as the user would read it, so the tab order compares as one string.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (focused == nullptr)
                return "nothing";

            if (focused == editor.get())
                return "editor";

            auto a = access();

            // A text being typed: a slot's name, or the value box of a slider.
            if (auto* box = dynamic_cast<juce::TextEditor*> (focused))
            {
                // A value box belongs to a slider: it is named after the slider, plus value.
                if (auto* slider = box->findParentComponentOfClass<juce::Slider>())
                    return nameOf (*slider) + " value";

                // A slot's name text is edited inside its nameLabel.
                for (int i = 0; i < PluginEditor::numSlots; ++i)
                    if (box->getParentComponent() == &a.slot (i).nameLabel)
                        return "slot " + juce::String (i) + " name";

                return "some text";
            }

            // Slot buttons are named by their current text, which depends on the slot's state:
            // capture while empty, hide while filled and shown.
            for (int i = 0; i < PluginEditor::numSlots; ++i)
                for (auto* b : std::initializer_list<juce::Button*> { &a.slot (i).mainButton, &a.slot (i).loadButton,
                                                                     &a.slot (i).saveButton, &a.slot (i).clearSlotButton })
                    if (focused == b)
                        return "slot " + juce::String (i) + " " + b->getButtonText();

            if (auto* slider = dynamic_cast<juce::Slider*> (focused))
                return nameOf (*slider);

            if (auto* button = dynamic_cast<juce::Button*> (focused))
                return button->getButtonText();

            return "some component";
        }

        juce::String nameOf (juce::Slider& slider)
        {
            auto a = access();

            // Knobs are named by their slot's label text.
            for (auto* slot : { &a.minSlot(), &a.maxSlot(), &a.gainSlot(), &a.volumeSlot() })
                if (&slot->slider == &slider)
                    return slot->label.getText();

            return &slider == &a.rSlider() ? "R" : &slider == &a.lSlider() ? "L" : "some slider";
        }

        std::unique_ptr<juce::DocumentWindow> window;
    };
}

TEST_F (KeyboardTest, TabGoesThroughEveryControlRowByRowAndShiftTabBack)
{
    // A filled slot (its name can be typed) and the Fluxet row shown.
    measureLiveCurve();
    // Fills slot 1 so it offers its name, hide, load, save and clear; empty slots offer only
    // capture and load.
    access().slot (1).onMainButton();
    access().fluxetLoad().setToggleState (true, juce::sendNotificationSync);
    // The timer tick shows the R and L row after the toggle.
    editor->timerCallback();

    // Rows from top to bottom and left to right: slot controls, transport buttons, each knob
    // followed by its value box, then the toggles and the R and L row.
    const juce::StringArray expected {
        "slot 0 capture", "slot 0 load",
        "slot 1 name", "slot 1 hide", "slot 1 load", "slot 1 save", "slot 1 clear",
        "slot 2 capture", "slot 2 load", "slot 3 capture", "slot 3 load",
        "start", "start generator", "start swipe", "clear",
        "min fq", "min fq value", "max fq", "max fq value", "gain", "gain value", "volume", "volume value",
        "6db/oct output reduction", "fluxet load", "R", "R value", "L", "L value",
    };

    juce::StringArray forwards, backwards;

    // One press more than the list, so the last press must wrap back to the first control.
    for (int i = 0; i < expected.size() + 1; ++i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey));
        forwards.add (nameOfFocused());
    }

    // Shift+Tab starts from the wrapped first control; adding each name at the front rebuilds the
    // order forwards.
    for (int i = 0; i < expected.size(); ++i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        backwards.insert (0, nameOfFocused());
    }

    auto wrapped = expected;
    wrapped.add (expected[0]);
    EXPECT_EQ (forwards.joinIntoString (", "), wrapped.joinIntoString (", "));
    EXPECT_EQ (backwards.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST_F (KeyboardTest, ASlotNameAndAKnobValueAreTypedFromTheKeyboard)
{
    measureLiveCurve();
    // A filled slot 0 takes its name first in the tab order.
    access().slot (0).onMainButton();

    // Types each character as a key, then Return to commit.
    const auto type = [this] (const juce::String& text)
    {
        for (int i = 0; i < text.length(); ++i)
            press (juce::KeyPress ((int) text[i], 0, text[i]));

        press (juce::KeyPress (juce::KeyPress::returnKey));
    };

    // From the editor, the first Tab lands on slot 0's name.
    press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_EQ (nameOfFocused(), "slot 0 name");
    type ("neck");
    EXPECT_EQ (access().slot (0).name, "neck");

    // Shift+Tab from the knob after it reaches the gain's value box.
    focus (access().volumeSlot().slider);
    // The gain's value box comes just before the volume knob in the tab order.
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_EQ (nameOfFocused(), "gain value");
    type ("6");
    // 6 typed and committed sets the gain to 6, to within 1e-6.
    EXPECT_NEAR (access().gainSlot().slider.getValue(), 6.0, 1.0e-6);
}

TEST_F (KeyboardTest, SpaceAndReturnPressEveryButtonAndCheckbox)
{
    auto a = access();

    // Two toggles and three state buttons, each pressed with Space and then Return.
    for (auto* button : std::initializer_list<juce::Button*> { &a.sixDb(), &a.fluxetLoad(), &a.generator(), &a.sweep(),
                                                               &a.startStop() })
    {
        SCOPED_TRACE (button->getButtonText());
        focus (*button);
        const auto before = button->getToggleState();

        // Space toggles the button, and Return then toggles it back.
        press (juce::KeyPress (juce::KeyPress::spaceKey));
        // Waits up to a second in case the toggle arrives by a posted message; the check after it
        // reports either way.
        quorlo::test::pumpMessagesUntil ([&] { return button->getToggleState() != before; }, 1000);
        EXPECT_NE (button->getToggleState(), before);

        press (juce::KeyPress (juce::KeyPress::returnKey));
        quorlo::test::pumpMessagesUntil ([&] { return button->getToggleState() == before; }, 1000);
        EXPECT_EQ (button->getToggleState(), before);
    }

    // The generator button's space reaches the processor as a click does.
    focus (a.generator());
    // Read from the processor, so the key is shown to reach the processor and not just the button.
    const auto wasOn = (bool) processor.generatorOn.getValue();
    press (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return (bool) processor.generatorOn.getValue() != wasOn; }, 1000));

    // Space with a modifier is no press.
    focus (a.sixDb());
    // Ctrl+Space must not toggle: sixDb is back off after the loop and stays off.
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    quorlo::test::flushMessages();
    EXPECT_FALSE (a.sixDb().getToggleState());
}

TEST_F (KeyboardTest, ArrowsAndPageKeysMoveASliderThroughItsTravel)
{
    auto a = access();

    struct Case
    {
        juce::Slider* slider;
        juce::KeyPress key;
        int presses;
        double proportionMoved;
    };

    const auto right = juce::KeyPress (juce::KeyPress::rightKey), left = juce::KeyPress (juce::KeyPress::leftKey);
    const auto up = juce::KeyPress (juce::KeyPress::upKey), down = juce::KeyPress (juce::KeyPress::downKey);
    const auto pageUp = juce::KeyPress (juce::KeyPress::pageUpKey), pageDown = juce::KeyPress (juce::KeyPress::pageDownKey);

    // An arrow moves 1% of the travel and a page key 10%, in proportion of length, so logarithmic
    // and linear knobs move alike; 20 page presses overrun, and jlimit clamps the expected value
    // to the end.
    const Case cases[] {
        { &a.minSlot().slider,   right,    10, 0.1 },    // logarithmic: 40 Hz to about 74 Hz
        { &a.minSlot().slider,   left,     3,  -0.03 },
        { &a.gainSlot().slider,  up,       1,  0.01 },   // 0.4 dB, where the interval is 0.01 dB
        { &a.gainSlot().slider,  pageDown, 2,  -0.2 },
        { &a.volumeSlot().slider, down,    5,  -0.05 },
        { &a.maxSlot().slider,   pageUp,   20, 1.0 },    // stops at the top
        { &a.gainSlot().slider,  pageDown, 20, -1.0 },   // and at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (*c.slider) + " " + c.key.getTextDescription() + " x " + juce::String (c.presses));
        focus (*c.slider);
        // Measured as a proportion of length, so the same step counts hold for every knob.
        const auto start = c.slider->valueToProportionOfLength (c.slider->getValue());

        for (int i = 0; i < c.presses; ++i)
            press (c.key);

        // Each case starts where the last left its knob, so the expected value is taken from the
        // start and clamped to 0 to 1.
        const auto wanted = juce::jlimit (0.0, 1.0, start + c.proportionMoved);
        EXPECT_NEAR (c.slider->valueToProportionOfLength (c.slider->getValue()), wanted, 0.002);
    }

    // min fq ends at 0.1 - 0.03 = 0.07 of its travel; from 40 Hz with a range that ends 500 times
    // higher, 40 × 500^0.07 ≈ 40 × 1.545 ≈ 61.8 Hz.
    EXPECT_NEAR ((float) a.minSlot().slider.getValue(), 61.8f, 0.1f);   // 40 Hz x 500 ^ 0.07
}

TEST_F (KeyboardTest, AKnobsFocusRingGoesAndComesBackWithTheFocusOfItsValueBox)
{
    // The parts of the knob that are drawn again; a repaint of its value box alone covers only the box.
    struct RepaintedArea : juce::CachedComponentImage
    {
        explicit RepaintedArea (juce::RectangleList<int>& a, juce::Component& c) : area (a), component (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { area.add (component.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& r) override { area.add (r); return false; }
        void releaseResources() override {}
        juce::RectangleList<int>& area;
        juce::Component& component;
    };

    auto& knob = access().minSlot().slider;
    juce::RectangleList<int> repainted;
    // The slider owns the image from here on; setting nullptr later deletes it.
    knob.setCachedComponentImage (new RepaintedArea (repainted, knob));
    focus (knob);

    // A point near the knob's top, a quarter across and 2 down, away from the value box below.
    const auto ringCorner = knob.getLocalBounds().getTopLeft() + juce::Point<int> (knob.getWidth() / 4, 2);

    // Tab moves from the knob to its value box, and Shift+Tab moves back.
    for (auto key : { juce::KeyPress (juce::KeyPress::tabKey),
                      juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0) })
    {
        repainted.clear();
        press (key);
        // Each move must repaint the ring area, not just the value box.
        EXPECT_TRUE (repainted.containsPoint (ringCorner)) << key.getTextDescription() << " to " << nameOfFocused();
    }

    // Shift+Tab brought the focus back to the knob.
    EXPECT_EQ (nameOfFocused(), "min fq");
    // Deletes the recorder image before the list it refers to goes out of scope.
    knob.setCachedComponentImage (nullptr);
}

TEST_F (KeyboardTest, F10AndAltWithAMenusLetterOpenTheMenusFromTheKeyboard)
{
    // A modal that is neither an alert nor a file dialog is taken to be an open menu.
    const auto menuIsOpen = []
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && dynamic_cast<juce::AlertWindow*> (modal) == nullptr
                                && dynamic_cast<juce::FileChooserDialogBox*> (modal) == nullptr;
    };

    const auto aboutBoxIsOpen = []
    {
        return quorlo::test::pumpMessagesUntil ([]
        {
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr;
        }, 2000);
    };

    // Closes the box or dialog, and gives the window the focus back as a window manager would.
    const auto closeAll = [this]
    {
        // Closes every modal, menus included.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);

        quorlo::test::flushMessages();

        // Grabs the focus back for the editor each round until it holds it, as a window manager
        // returns the focus after a dialog.
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([this]
        {
            if (! editor->hasKeyboardFocus (true))
                editor->grabKeyboardFocus();

            return editor->hasKeyboardFocus (true);
        }, 10000));
    };

    // F10 opens File with its first entry ready: Return exports.
    press (juce::KeyPress (juce::KeyPress::F10Key));
    // F10 opens the File menu.
    EXPECT_TRUE (menuIsOpen());
    // Return picks File's first entry, Export, so the export dialog opens.
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([this] { return editor->isFileDialogOpen(); }, 2000));
    closeAll();

    // Alt+H opens Help: Return shows the About box.
    press (juce::KeyPress ('h', juce::ModifierKeys::altModifier, 'h'));
    // Alt+H opens the Help menu, whose first entry is About.
    EXPECT_TRUE (menuIsOpen());
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (aboutBoxIsOpen());
    closeAll();

    // Alt+F, then Right moves on to Help; Down and Up move through its entries.
    press (juce::KeyPress ('f', juce::ModifierKeys::altModifier, 'f'));
    // Right moves from File to Help.
    press (juce::KeyPress (juce::KeyPress::rightKey));

    for (auto arrow : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::upKey })
        press (juce::KeyPress (arrow));

    // The menu opened by Right has no entry highlighted, so Down, Down, Up ends on About: Down to
    // About, Down to Get Help, Up back to About.
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (aboutBoxIsOpen());
    closeAll();

    // Escape closes a menu; other keys open none.
    press (juce::KeyPress (juce::KeyPress::F10Key));
    // Escape closes the open menu.
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (menuIsOpen());

    for (const auto& key : { juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('f', 0, 'f'),
                             juce::KeyPress ('x', juce::ModifierKeys::altModifier, 'x') })
    {
        press (key);
        // Ctrl+F, a plain F and Alt+X open nothing: no menu's letter is x, and the menu letters
        // need Alt.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << key.getTextDescription();
    }
}

TEST_F (EditorTest, MenusWriteTheExportShortcutAsTheDesktopDoes)
{
    const auto menu = editor->getMenuForIndex (0, "File");
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    // The first File entry is Export, with its shortcut written as Ctrl+E.
    EXPECT_EQ (it.getItem().itemID, 5);
    EXPECT_EQ (it.getItem().shortcutKeyDescription, "Ctrl+E");
}

TEST_F (EditorTest, WarningStripTellsOfTheRealPath)
{
    auto a = access();
    // On throughout, since the strip shows only while the generator is on.
    processor.generatorOn = true;

    processor.toneCapped = true;
    editor->timerCallback();
    EXPECT_TRUE (a.warning().isVisible());
    EXPECT_EQ (a.warning().getText(), "Tone capped at full scale, please lower volume");

    // The cause changes while the strip is shown: so does its text.
    processor.toneCapped = false;
    // With toneDoesNotComeBack set in place of toneCapped, the next tick changes the text shown.
    processor.toneDoesNotComeBack = true;
    editor->timerCallback();
    EXPECT_EQ (a.warning().getText(), "Tone does not come back, please check cables");

    processor.toneDoesNotComeBack = false;
    editor->timerCallback();
    // With no flag left set, the next tick hides the strip.
    EXPECT_FALSE (a.warning().isVisible());
}
