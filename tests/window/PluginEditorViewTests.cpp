// What the editor shows as it opens: its controls, their layout and the level meters.

#include "PluginEditorFixture.h"
#include "support/Loopback.h"

using quorlo::PluginEditor;
using quorlo::PluginProcessor;
using quorlo::test::EditorTest;

// Checks the state the constructor leaves: a resizable 900 by 650 window that takes keyboard
// focus, and every control with its text, tooltip and colour.
TEST_F (EditorTest, BuildsEveryControlWithItsTextAndTooltip)
{
    auto a = access();
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 650);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_TRUE (editor->getWantsKeyboardFocus());

    // Rows hold references to the controls, so one loop checks text, tooltip and visibility; the
    // streamed text names the failing row.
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

    EXPECT_EQ (a.clear().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff8b0000));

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
        EXPECT_TRUE (k.slot.slider.isTextBoxEditable());
        EXPECT_EQ (k.slot.slider.getTextBoxWidth(), 60);
        EXPECT_EQ (k.slot.slider.getTextBoxHeight(), 20);
        // Each rotary slider must carry the project's LookAndFeel subclass; the dynamic_cast gives
        // null for any other look.
        EXPECT_NE (dynamic_cast<quorlo::LookAndFeel*> (&k.slot.slider.getLookAndFeel()), nullptr) << k.title;
    }

    // The R and L fluxet sliders start hidden; they appear only once fluxet load is on and the
    // timer has run.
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

    EXPECT_FALSE (a.warning().isVisible());
    // The strip starts hidden but already holds the signal-too-low text, the same text the warning
    // decision gives when it hides the strip.
    EXPECT_EQ (a.warning().getText(), "Signal level is too low, please adjust volume");
    EXPECT_EQ (a.warning().findColour (juce::Label::textColourId), juce::Colour (0xffffff00));
    EXPECT_EQ (a.warning().findColour (juce::Label::backgroundColourId), juce::Colour (0xff555555));

    EXPECT_EQ (a.inputCaption().getText(), "I");
    EXPECT_EQ (a.outputCaption().getText(), "O");

    const juce::Colour slotColours[] = { juce::Colour (0xff00ffff), juce::Colour (0xff90ee90),
                                         juce::Colour (0xffffffff), juce::Colour (0xffffff00) };

    // The four slots start empty, each with its own colour in index order.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a.slot (i).colour, slotColours[i]);
        EXPECT_TRUE (a.slot (i).isEmpty);
    }
}

TEST_F (EditorTest, ChildrenFollowTheLayout)
{
    auto a = access();

    // At 900 by 650 the menu bar takes the top 24 pixels and the plotter the next 381, leaving a
    // 245-pixel band from y 405 for meters, slots and the fluxet row; the meter is 216 high, so
    // the output caption sits at y 621.
    EXPECT_EQ (a.menuBar().getBounds(), juce::Rectangle<int> (0, 0, 900, 24));
    EXPECT_EQ (a.plotter().getBounds(), juce::Rectangle<int> (0, 24, 900, 381));
    EXPECT_EQ (a.inputMeter().getBounds(), juce::Rectangle<int> (17, 405, 10, 216));
    EXPECT_EQ (a.outputCaption().getBounds(), juce::Rectangle<int> (27, 621, 20, 14));
    EXPECT_EQ (a.slot (1).getBounds(), juce::Rectangle<int> (271, 405, 197, 125));
    EXPECT_EQ (a.lSlider().getBounds(), juce::Rectangle<int> (724, 612, 166, 23));
    // The numbers fit a 460 by 50 strip centred on the plotter: x = (900 - 460) / 2 = 220 and y =
    // 24 + 381 / 2 - 25 = 189 with integer division.
    EXPECT_EQ (a.warning().getBounds(), juce::Rectangle<int> (220, 189, 460, 50));

    // At 1200 by 800 the bottom band keeps its 245 pixels, moving the meter to y 555; the plotter
    // grows to 531 high, putting the strip at (370, 264), and slot 3 widens to 250.
    editor->setSize (1200, 800);
    EXPECT_EQ (a.slot (3).getBounds(), juce::Rectangle<int> (855, 555, 250, 125));
    EXPECT_EQ (a.warning().getPosition(), juce::Point<int> (370, 264));
    EXPECT_EQ (a.inputMeter().getBounds(), juce::Rectangle<int> (17, 555, 10, 216));

    // The constrainer bounds user resizing to between 900 by 650 and 5000 by 5000.
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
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

    // Counts opaque pixels whose red, green and blue each lie within 7 of the target, which lets
    // small shading differences in the bar still count.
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

    // From one channel to eight, the meters must read channel 0 whatever count the processor is
    // prepared with.
    for (const int channels : { 1, 2, 3, 8 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        // A fresh processor for each channel count, so no level or switch state carries over.
        PluginProcessor processor;

        // One fixed time for every block and paint: the meters neither decay nor drop a hold.
        for (auto* source : { &processor.inputLevelSource, &processor.outputLevelSource })
            source->setClock ([] { return (juce::int64) 100000; });

        quorlo::test::Loopback loop (processor, 44100.0, 512, 1, {}, channels, channels);
        loop.prepare();
        quorlo::test::flushMessages();   // the switch-off of the prepare reaches the Values
        processor.generatorOn = true;
        quorlo::test::flushMessages();
        loop.runBlocks (40);             // past the fade-in and a full RMS window of the meters

        // A -12 dB peak sine is 0.25 in amplitude, so its RMS is 0.25 / sqrt 2 = 0.177, about -15
        // dB; the looped-back input must read the same within 0.01.
        EXPECT_NEAR (processor.outputLevelSource.getRMSLevel (0), 0.25f / std::sqrt (2.0f), 0.01f);
        EXPECT_NEAR (processor.inputLevelSource.getRMSLevel (0), 0.25f / std::sqrt (2.0f), 0.01f);

        // The editor is built after the blocks have run, so the snapshot of each meter paints
        // levels already measured.
        std::unique_ptr<PluginEditor> editor (dynamic_cast<PluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        quorlo::PluginEditorTestAccess access (*editor);

        for (auto* meter : { &access.inputMeter(), &access.outputMeter() })
        {
            SCOPED_TRACE (meter == &access.inputMeter() ? "input meter" : "output meter");
            // The pixel bound below assumes a 10-pixel meter, so a different width stops the check
            // here.
            ASSERT_EQ (meter->getWidth(), 10);
            const auto image = meter->createComponentSnapshot (meter->getLocalBounds());

            // -15 dB RMS fills three quarters of the bar, the half below -30 dB in the low
            // colour: one bar, 6 pixels wide and about 100 high there.
            EXPECT_GT (countPixelsNear (image, juce::Colour (0xff008000)), 6 * 90);
        }
    }
}
