/*
 * Checks LevelMeterLookAndFeel's colours, geometry and texts as plain values, without rendering.
 * Default colours are compared against a table. Element, channel and cell rectangles for each flag
 * combination are compared within 0.001 through expectRect. Hit tests are probed at points just
 * inside and just outside the tested areas. The static helpers for bar snapping, scale and number
 * texts, and peak-line thresholds are called directly with values at and next to their boundaries.
 */
#include <gtest/gtest.h>

#include "level_meter/LevelMeterLookAndFeel.h"
#include "level_meter/MeterTestSupport.h"

#include <cmath>

namespace
{

using lumetra::LevelMeter;
using lumetra::LevelMeterLookAndFeel;
using lumetra::LevelMeterSource;
using lumetra::StereoFieldComponent;
using Rect = juce::Rectangle<float>;

using lumetra::test::flagsOf;

// Short names for the flags, combined with | in the cases and converted by flagsOf.
constexpr int minimal = LevelMeter::minimal, horizontal = LevelMeter::horizontal,
              maxNumber = LevelMeter::maxNumber, fullChannelArea = LevelMeter::fullChannelArea,
              withBorder = LevelMeter::withBorder, singleChannel = LevelMeter::singleChannel;

void expectRect (Rect actual, Rect expected, const std::string& what)
{
    // Layout values come out of float arithmetic (for example 282.3 and 16.2), so exact equality
    // would fail on rounding.
    constexpr float tolerance = 1e-3f;
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what;
}

} // namespace

//==============================================================================
TEST (LevelMeterLookAndFeel, DefaultColours)
{
    LevelMeterLookAndFeel lnf;

    const std::pair<int, juce::uint32> defaults[] = {
        { LevelMeter::textColourId,            0xffd3d3d3 }, { LevelMeter::spareTextColourId,    0xff555555 },
        { LevelMeter::textOverColourId,        0xffffffff }, { LevelMeter::ticksColourId,        0xffffa500 },
        { LevelMeter::borderColourId,          0xffffa500 }, { LevelMeter::backgroundColourId,   0xff050a29 },
        { LevelMeter::clipLightColourId,       0xffff0000 }, { LevelMeter::spareMeterColourId,   0xff008000 },
        { LevelMeter::meterOutlineColourId,    0xffd3d3d3 }, { LevelMeter::meterBackgroundColourId, 0xff555555 },
        { LevelMeter::peakNormalColourId,      0xffd3d3d3 }, { LevelMeter::peakWarnColourId,     0xffffa500 },
        { LevelMeter::peakOverColourId,        0xff8b0000 }, { LevelMeter::gradientLowColourId,  0xff008000 },
        { LevelMeter::gradientMidColourId,     0xfffafad2 }, { LevelMeter::gradientTopColourId,  0xffff0000 },
        { LevelMeter::reductionColourId,       0xffffa500 },
        { StereoFieldComponent::fieldBackgroundColourId, 0xff050a29 },
        { StereoFieldComponent::fieldOutlineColourId,    0xffc0c0c0 },
        { StereoFieldComponent::fieldCircleColourId,     0xffc0c0c0 },
        { StereoFieldComponent::fieldTraceColourId,      0xffc0c0c0 },
        { StereoFieldComponent::fieldSpare1ColourId,     0xffc0c0c0 },
        { StereoFieldComponent::fieldSpare2ColourId,     0xff555555 },
    };

    // What the editor changes must leave every other colour alone.
    lnf.setColour (LevelMeter::backgroundColourId, juce::Colour (0x00ffffff));
    lnf.setColour (LevelMeter::meterOutlineColourId, juce::Colour (0x00ffffff));

    for (const auto& [id, argb] : defaults)
    {
        // The two ids set above read back as set; every other id must still hold its default from
        // the table.
        const auto expected = (id == LevelMeter::backgroundColourId || id == LevelMeter::meterOutlineColourId)
                            ? 0x00ffffffu : argb;
        EXPECT_EQ (lnf.findColour (id).getARGB(), expected) << std::hex << id;
    }

    // setupDefaultMeterColours puts the defaults back, overwriting the change made to the
    // background.
    lnf.setupDefaultMeterColours();
    EXPECT_EQ (lnf.findColour (LevelMeter::backgroundColourId).getARGB(), 0xff050a29u);
}

//==============================================================================
TEST (LevelMeterLookAndFeel, ElementAreasForEachLayout)
{
    LevelMeterLookAndFeel lnf;

    struct Case { const char* layout; int flags; Rect area; Rect bar, ticks, clip, number; };
    // Each case gives the bar, ticks, clip light and number rectangles for one layout; an empty
    // number rectangle means that layout has no number box. The offset case is the full vertical
    // layout moved by (10, 20), so the bar goes from (2, 13) to (12, 33). With fullChannelArea,
    // every element gets the whole area.
    const Case cases[] = {
        { "minimal vertical", minimal, { 0, 0, 30, 300 },
          { 1.5f, 18, 27, 280.5f }, { 3.5f, 18, 23, 280.5f }, { 1.5f, 1.5f, 27, 13.5f }, {} },
        { "minimal vertical with number", minimal | maxNumber, { 0, 0, 30, 300 },
          { 1.5f, 18, 27, 250.5f }, { 3.5f, 18, 23, 250.5f }, { 1.5f, 1.5f, 27, 13.5f }, { 1.5f, 282.3f, 27, 16.2f } },
        { "minimal horizontal with number", minimal | horizontal | maxNumber, { 0, 0, 300, 20 },
          { 1, 1, 277, 18 }, { 1, 3, 277, 14 }, { 281, 1, 18, 18 }, { 281, 1, 18, 18 } },
        { "full vertical", 0, { 0, 0, 40, 400 },
          { 2, 13, 18, 358 }, { 20, 15, 18, 354 }, { 2, 2, 18, 9 }, { 2, 373, 36, 25 } },
        { "full horizontal", horizontal, { 0, 0, 400, 40 },
          { 66, 2, 318, 16 }, { 66, 22, 318, 16 }, { 390, 2, 8, 16 }, { 2, 22, 60, 16 } },
        { "full channel area", fullChannelArea, { 5, 6, 40, 400 },
          { 5, 6, 40, 400 }, { 5, 6, 40, 400 }, { 5, 6, 40, 400 }, { 5, 6, 40, 400 } },
        { "offset area", 0, { 10, 20, 40, 400 },
          { 12, 33, 18, 358 }, { 30, 35, 18, 354 }, { 12, 22, 18, 9 }, { 12, 393, 36, 25 } },
        // Too short for its layout: the sizes go negative (the drawing skips such areas).
        { "minimal vertical, too short", minimal, { 0, 0, 10, 5 },
          { 0.5f, 6, 9, -1.5f }, { 2.5f, 6, 5, 0 }, { 0.5f, 0.5f, 9, 4.5f }, {} },
    };

    for (const auto& c : cases)
    {
        const auto flags = flagsOf (c.flags);
        expectRect (lnf.meterBarBounds (c.area, flags), c.bar, std::string (c.layout) + ": bar");
        expectRect (lnf.meterTickmarksBounds (c.area, flags), c.ticks, std::string (c.layout) + ": ticks");
        expectRect (lnf.meterClipLightBounds (c.area, flags), c.clip, std::string (c.layout) + ": clip light");
        expectRect (lnf.meterMaxNumberBounds (c.area, flags), c.number, std::string (c.layout) + ": number");
    }
}

TEST (LevelMeterLookAndFeel, InnerChannelAndCellAreas)
{
    LevelMeterLookAndFeel lnf;

    // A border insets 4 on each side, turning 100 x 200 into 92 x 192 at (4, 4). With a 4-wide
    // area the inset becomes 3.04 and the width stays at 0 instead of going negative.
    expectRect (lnf.meterInnerBounds ({ 0, 0, 100, 200 }, flagsOf (withBorder)), { 4, 4, 92, 192 }, "border");
    expectRect (lnf.meterInnerBounds ({ 0, 0, 4, 200 }, flagsOf (withBorder)), { 3.04f, 3.04f, 0, 193.92f }, "border, clamped");
    expectRect (lnf.meterInnerBounds ({ 1, 2, 100, 200 }, flagsOf (minimal)), { 1, 2, 100, 200 }, "no border");

    struct Case { int flags; int numChannels; int channel; Rect expected; };
    // In the full layout, channels split the width evenly, 90 / 2 = 45 each. Horizontally they
    // split the height, 300 / 3 = 100, which puts channel 2 at y = 200. singleChannel gives the
    // whole area whatever the count.
    const Case channelCases[] = {
        { 0, 2, 1, { 45, 0, 45, 300 } },
        { horizontal, 3, 2, { 0, 200, 90, 100 } },
        { singleChannel, 4, 3, { 0, 0, 90, 300 } },
    };

    for (const auto& c : channelCases)
        expectRect (lnf.meterChannelBounds ({ 0, 0, 90, 300 }, flagsOf (c.flags), c.numChannels, c.channel),
                    c.expected, "channel " + std::to_string (c.channel));

    // In the minimal layout, two channels make three cells (channel, gap, channel), each 90 / 3 =
    // 30 wide; one channel has a single cell of full width.
    const Case cellCases[] = {
        { minimal, 2, 0, { 0, 0, 30, 300 } },
        { minimal, 2, 1, { 30, 0, 30, 300 } },   // the gap with the tick marks
        { minimal, 2, 2, { 60, 0, 30, 300 } },
        { minimal, 1, 0, { 0, 0, 90, 300 } },
        { minimal | horizontal, 2, 2, { 0, 200, 90, 100 } },
    };

    for (const auto& c : cellCases)
        expectRect (LevelMeterLookAndFeel::minimalCell ({ 0, 0, 90, 300 }, flagsOf (c.flags), c.numChannels, c.channel),
                    c.expected, "cell " + std::to_string (c.channel));

    // With a border the cells start at the inner area's left edge.
    const auto inner = lnf.meterInnerBounds ({ 0, 0, 100, 200 }, flagsOf (minimal | withBorder));
    EXPECT_FLOAT_EQ (LevelMeterLookAndFeel::minimalCell (inner, flagsOf (minimal | withBorder), 2, 0).getX(), 4.0f);
}

TEST (LevelMeterLookAndFeel, HitTestsUseEqualChannelParts)
{
    LevelMeterLookAndFeel lnf;
    LevelMeterSource stereo, silent;
    // Only stereo is resized. The point (35, 5) hits channel 0's light with stereo, but must give
    // no hit with silent or with a null source.
    stereo.resize (2, 8);
    const Rect inner { 0, 0, 90, 300 };

    struct Case { int flags; juce::Point<int> position; int clipLight; int maxNumber; };
    // Results are channel indices, with -1 for no hit. The clip light is probed near the top; the
    // number box is probed near the bottom, at y = 290, in layouts that have one.
    const Case cases[] = {
        { minimal, { 35, 5 }, 0, -1 },    // tested area 2.25 to 42.75, though no light is drawn there
        { minimal, { 88, 5 }, -1, -1 },   // drawn light of channel 1 reaches 88.5, tested area 87.75
        { minimal, { 50, 10 }, 1, -1 },
        { minimal, { 50, 22 }, 1, -1 },   // 2.25 + 20.25 = 22.5
        { minimal, { 50, 23 }, -1, -1 },
        { minimal | maxNumber, { 10, 290 }, -1, 0 },
        { minimal | maxNumber, { 80, 290 }, -1, 1 },
        { singleChannel, { 5, 5 }, 0, -1 },
        { singleChannel | fullChannelArea, { 80, 290 }, 0, 0 },
        { 0, { 89, 299 }, -1, -1 },
        { 0, { -1, 5 }, -1, -1 },
    };

    for (const auto& c : cases)
    {
        const auto flags = flagsOf (c.flags);
        EXPECT_EQ (lnf.hitTestClipLight (c.position, flags, inner, &stereo), c.clipLight)
            << c.flags << " at " << c.position.toString();
        EXPECT_EQ (lnf.hitTestMaxNumber (c.position, flags, inner, &stereo), c.maxNumber)
            << c.flags << " at " << c.position.toString();
    }

    EXPECT_EQ (lnf.hitTestClipLight ({ 35, 5 }, flagsOf (minimal), inner, nullptr), -1);
    EXPECT_EQ (lnf.hitTestClipLight ({ 35, 5 }, flagsOf (minimal), inner, &silent), -1);
}

//==============================================================================
TEST (LevelMeterLookAndFeel, BarSnapsToWholePixels)
{
    struct Case { Rect area; Rect expected; };
    const Case cases[] = {
        { { 0.5f, 0.5f, 10, 100 }, { 2, 2, 7, 97 } },
        { { 0, 0, 10, 100 }, { 1, 1, 8, 98 } },
        { { 0.5f, 6, 9, 209.5f }, { 2, 7, 6, 207 } },   // the editor's 10 x 216 meter
        { { 0.5f, 6, 9, -1.5f }, { 2, 7, 6, -4 } },
    };

    for (const auto& c : cases)
        expectRect (LevelMeterLookAndFeel::snapBarRectangle (c.area), c.expected, c.area.toString().toStdString());
}

TEST (LevelMeterLookAndFeel, ScaleTexts)
{
    struct Label { double value; const char* text; };
    // The values are built as products, so some carry float rounding error and must still print as
    // whole numbers; a negative zero prints as "0".
    const Label labels[] = {
        { 0.0 * -100.0, "0" },   // a negative zero
        { -0.0, "0" },
        { 1 * 0.1 * -100.0, "-10" },
        { 3 * 0.1 * -100.0, "-30" },
        { 9 * 0.1 * -100.0, "-90" },
        { 18 * 0.05 * -100.0, "-90" },
        { 9 * 0.1 * -30.0, "-27" },
        { 1 * 0.1 * -30.0, "-3" },
    };

    for (const auto& l : labels)
        EXPECT_EQ (LevelMeterLookAndFeel::tickLabelText (l.value), juce::String (l.text)) << l.value;

    struct Number { float level; const char* text; int colourId; };
    // The level is a gain: 1.5 is +3.5 dB and 0.5 is -6.0 dB. A gain of 0, a tiny gain and the
    // -100 value all print as the -100.0 dB floor. Only gains above 0 dB take the over colour.
    const Number numbers[] = {
        { 1.5f, "3.5 dB", LevelMeter::textOverColourId },
        { 1.0f, "0.0 dB", LevelMeter::textColourId },   // 0 dB is not above 0
        { 0.5f, "-6.0 dB", LevelMeter::textColourId },
        { 0.0f, "-100.0 dB", LevelMeter::textColourId },
        { -100.0f, "-100.0 dB", LevelMeter::textColourId },   // the value right after a reset
        { 1e-7f, "-100.0 dB", LevelMeter::textColourId },
    };

    for (const auto& n : numbers)
    {
        EXPECT_EQ (LevelMeterLookAndFeel::maxNumberText (n.level), juce::String (n.text)) << n.level;
        EXPECT_EQ (LevelMeterLookAndFeel::maxNumberColourId (n.level), n.colourId) << n.level;
    }
}

TEST (LevelMeterLookAndFeel, PeakLineColourThresholds)
{
    struct Case { float peakDb; int colourId; };
    // Each threshold belongs to the lower band. At -49 dB there is no line, and the next float up
    // is normal. -5 dB is still normal and -0.3 dB still warning; the next float above each moves
    // up to warning and over.
    const Case cases[] = {
        { -60.0f, 0 },
        { -49.0f, 0 },
        { std::nextafter (-49.0f, 0.0f), LevelMeter::peakNormalColourId },
        { -5.0f, LevelMeter::peakNormalColourId },
        { std::nextafter (-5.0f, 0.0f), LevelMeter::peakWarnColourId },
        { -0.3f, LevelMeter::peakWarnColourId },
        { std::nextafter (-0.3f, 0.0f), LevelMeter::peakOverColourId },
        { 0.0f, LevelMeter::peakOverColourId },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LevelMeterLookAndFeel::peakLineColourId (c.peakDb), c.colourId) << c.peakDb;
}
