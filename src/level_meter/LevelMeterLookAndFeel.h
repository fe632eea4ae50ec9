#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "level_meter/LevelMeter.h"
#include "level_meter/StereoFieldComponent.h"

namespace lumetra
{

/** Draws level meters (and offers the operations of a goniometer display).

    The geometry of every element of a meter follows from the area and the LevelMeter::MeterFlags;
    levels are drawn on decibel scales from the values of a LevelMeterSource. The level gradient
    is built once per size and orientation and kept until updateMeterGradients(); every other
    colour is looked up when it is drawn.
*/
class LevelMeterLookAndFeel : public juce::LookAndFeel_V3,
                              public LevelMeter::LookAndFeelMethods,
                              public StereoFieldComponent::LookAndFeelMethods
{
public:
    using MeterFlags = LevelMeter::MeterFlags;

    LevelMeterLookAndFeel();
    ~LevelMeterLookAndFeel() override;

    //==============================================================================
    // Scales and formats, shared by the drawing code and reachable by tests.

    /** Lowest level a bar shows: -60 dB, or -30 dB in reduction mode. */
    static float barFloorDb (MeterFlags flags) noexcept;

    /** Lowest value of the tick scale: -100 dB, or -30 dB in reduction mode. */
    static double tickScaleBottomDb (MeterFlags flags) noexcept;

    /** The whole-pixel rectangle a bar fills: one pixel inside the whole-pixel part of its area. */
    static juce::Rectangle<float> snapBarRectangle (juce::Rectangle<float> area) noexcept;

    /** The colour id of a peak line at this level, or 0 when no line is drawn. */
    static int peakLineColourId (float peakDb) noexcept;

    /** The text of a tick label: the number as JUCE writes it, but never "-0". */
    static juce::String tickLabelText (double valueDb);

    /** The text of a max-level number, e.g. "3.5 dB"; the floor reads "-100.0 dB". */
    static juce::String maxNumberText (float level);

    /** The colour id of a max-level number's text. */
    static int maxNumberColourId (float level) noexcept;

    /** Cell j of the 2n - 1 cells of the minimal layout: channel i owns cell 2i, the gaps between
        channels are the odd cells.
    */
    static juce::Rectangle<float> minimalCell (juce::Rectangle<float> inner, MeterFlags flags,
                                               int numChannels, int cell) noexcept;

    static bool hasPositiveSize (juce::Rectangle<float> area) noexcept
    {
        return area.getWidth() > 0.0f && area.getHeight() > 0.0f;
    }

    //==============================================================================
    void setupDefaultMeterColours() override;
    void updateMeterGradients() override;

    juce::Rectangle<float> meterInnerBounds (juce::Rectangle<float> area, MeterFlags flags) const override;
    juce::Rectangle<float> meterChannelBounds (juce::Rectangle<float> area, MeterFlags flags,
                                               int numChannels, int channel) const override;
    juce::Rectangle<float> meterBarBounds (juce::Rectangle<float> area, MeterFlags flags) const override;
    juce::Rectangle<float> meterTickmarksBounds (juce::Rectangle<float> area, MeterFlags flags) const override;
    juce::Rectangle<float> meterClipLightBounds (juce::Rectangle<float> area, MeterFlags flags) const override;
    juce::Rectangle<float> meterMaxNumberBounds (juce::Rectangle<float> area, MeterFlags flags) const override;

    juce::Rectangle<float> drawMeterBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) override;
    void drawMeterBars (juce::Graphics&, MeterFlags, juce::Rectangle<float> area,
                        const LevelMeterSource* source, int fixedNumChannels, int selectedChannel) override;
    void drawMeterBarsBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area,
                                  int numChannels, int fixedNumChannels) override;
    void drawMeterChannel (juce::Graphics&, MeterFlags, juce::Rectangle<float> area,
                           const LevelMeterSource* source, int channel) override;
    void drawMeterChannelBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) override;
    void drawMeterBar (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, float rms, float peak) override;
    void drawMeterReduction (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, float reduction) override;
    void drawMeterBarBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) override;
    void drawMeterTickMarks (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) override;
    void drawClipLight (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, bool clipped) override;
    void drawClipLightBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) override;
    void drawMaxNumber (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, float level) override;
    void drawMaxNumberBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) override;

    int hitTestClipLight (juce::Point<int> position, MeterFlags flags,
                          juce::Rectangle<float> area, const LevelMeterSource* source) const override;
    int hitTestMaxNumber (juce::Point<int> position, MeterFlags flags,
                          juce::Rectangle<float> area, const LevelMeterSource* source) const override;

    //==============================================================================
    void setupDefaultStereoFieldColours() override;
    void drawGoniometerBackground (juce::Graphics&, juce::Rectangle<float> area,
                                   float margin, float lineThickness) override;
    void drawGoniometerTrace (juce::Graphics&, juce::Rectangle<float> area,
                              const StereoSampleRing& ring, int leftChannel, int rightChannel) override;
    void drawHalfCircleScale (juce::Graphics&, juce::Rectangle<float> area,
                              float margin, float lineThickness) override;
    void drawStereoFieldSpare (juce::Graphics&, juce::Rectangle<float> area,
                               const StereoSampleRing& ring, int leftChannel, int rightChannel) override;

private:
    /** The half of a bar that shows gain reduction over the level: the right half of an
        upright bar, the upper half of a horizontal one.
    */
    static juce::Rectangle<float> reductionHalf (juce::Rectangle<float> bar, MeterFlags flags) noexcept;

    const juce::ColourGradient& levelGradientFor (juce::Rectangle<float> bar, bool isHorizontal);

    int hitTest (juce::Point<int> position, MeterFlags flags, juce::Rectangle<float> area,
                 const LevelMeterSource* source, bool clipLight) const;

    juce::ColourGradient horizontalGradient, verticalGradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterLookAndFeel)
};

} // namespace lumetra
