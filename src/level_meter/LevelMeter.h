#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "level_meter/LevelMeterSource.h"

#include <functional>
#include <memory>

namespace lumetra
{

class LevelMeterLookAndFeel;

/** Shows the levels of a LevelMeterSource.

    The meter draws nothing itself: painting and hit tests go through the LookAndFeelMethods
    of its look-and-feel (a LevelMeterLookAndFeel of its own when the component's look-and-feel
    lacks them). A timer repaints it at the refresh rate and every paint ends with the source's
    decay step, so the levels fall to silence when no audio arrives. A left click on a clip light
    (or on a max number, where one is shown) runs a callback that by default clears the clip
    flags and max levels of every channel.
*/
class LevelMeter : public juce::Component,
                   private juce::Timer
{
public:
    /** Layout bits; bits above maxNumber are kept but not interpreted. */
    enum MeterFlags : int
    {
        horizontal      = 0x0001, /**< bars run left to right, channels stacked as rows */
        fullChannelArea = 0x0002, /**< no bars; elements cover the whole channel area */
        singleChannel   = 0x0004, /**< one selected channel over the whole inner area */
        withBorder      = 0x0008, /**< rounded border around an inset inner area */
        reductionMode   = 0x0010, /**< show gain reduction on a 30 dB scale */
        minimal         = 0x0020, /**< compact layout: clip light on the bar, ticks between channels */
        maxNumber       = 0x0040  /**< with minimal: show the max-level number too */
    };

    enum ColourIds
    {
        textColourId            = 0x2200001,
        spareTextColourId       = 0x2200002,
        textOverColourId        = 0x2200003,
        ticksColourId           = 0x2200004,
        borderColourId          = 0x2200005,
        backgroundColourId      = 0x2200006,
        clipLightColourId       = 0x2200007,
        spareMeterColourId      = 0x2200008,
        meterOutlineColourId    = 0x2200009,
        meterBackgroundColourId = 0x220000a,
        peakNormalColourId      = 0x220000b,
        peakWarnColourId        = 0x220000c,
        peakOverColourId        = 0x220000d,
        gradientLowColourId     = 0x220000e,
        gradientMidColourId     = 0x220000f,
        gradientTopColourId     = 0x2200010,
        reductionColourId       = 0x2200011
    };

    /** The drawing and hit-test operations a look-and-feel offers to meters. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void setupDefaultMeterColours() = 0;
        virtual void updateMeterGradients() = 0;

        virtual juce::Rectangle<float> meterInnerBounds (juce::Rectangle<float> area, MeterFlags flags) const = 0;
        virtual juce::Rectangle<float> meterChannelBounds (juce::Rectangle<float> area, MeterFlags flags,
                                                           int numChannels, int channel) const = 0;
        virtual juce::Rectangle<float> meterBarBounds (juce::Rectangle<float> area, MeterFlags flags) const = 0;
        virtual juce::Rectangle<float> meterTickmarksBounds (juce::Rectangle<float> area, MeterFlags flags) const = 0;
        virtual juce::Rectangle<float> meterClipLightBounds (juce::Rectangle<float> area, MeterFlags flags) const = 0;

        virtual juce::Rectangle<float> drawMeterBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) = 0;
        virtual void drawMeterBars (juce::Graphics&, MeterFlags, juce::Rectangle<float> area,
                                    const LevelMeterSource* source, int fixedNumChannels, int selectedChannel) = 0;
        virtual void drawMeterBarsBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area,
                                              int numChannels, int fixedNumChannels) = 0;
        virtual void drawMeterChannel (juce::Graphics&, MeterFlags, juce::Rectangle<float> area,
                                       const LevelMeterSource* source, int channel) = 0;
        virtual void drawMeterChannelBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) = 0;
        virtual void drawMeterBar (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, float rms, float peak) = 0;
        virtual void drawMeterReduction (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, float reduction) = 0;
        virtual void drawMeterBarBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) = 0;
        virtual void drawMeterTickMarks (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) = 0;
        virtual void drawClipLight (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, bool clipped) = 0;
        virtual void drawClipLightBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) = 0;
        virtual juce::Rectangle<float> meterMaxNumberBounds (juce::Rectangle<float> area, MeterFlags flags) const = 0;
        virtual void drawMaxNumber (juce::Graphics&, MeterFlags, juce::Rectangle<float> area, float level) = 0;
        virtual void drawMaxNumberBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> area) = 0;

        /** The channel whose clip light contains the position, or -1. */
        virtual int hitTestClipLight (juce::Point<int> position, MeterFlags flags,
                                      juce::Rectangle<float> area, const LevelMeterSource* source) const = 0;

        /** The channel whose max number contains the position, or -1. */
        virtual int hitTestMaxNumber (juce::Point<int> position, MeterFlags flags,
                                      juce::Rectangle<float> area, const LevelMeterSource* source) const = 0;
    };

    using ClickCallback = std::function<void (LevelMeter&, int channel, juce::ModifierKeys)>;

    explicit LevelMeter (MeterFlags flags = MeterFlags {});
    ~LevelMeter() override;

    /** Shows this source; null shows an empty meter. The meter does not own the source
        and notices when it is destroyed.
    */
    void setMeterSource (LevelMeterSource* source);

    /** Repaints this many times a second; 0 or less stops repainting. */
    void setRefreshRate (int rateHz);

    /** Resets every channel's max level (to -100, shown as the floor). */
    void clearMaxLevelDisplay();

    /** Clears every channel's clip light until the next block above the threshold. */
    void clearClipIndicator();

    MeterFlags getMeterFlags() const noexcept { return meterFlags; }
    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;
    int getRefreshRate() const noexcept { return refreshRateHz; }

    /** The operations this meter draws with (never null). */
    LookAndFeelMethods& getMeterLookAndFeel() const noexcept { return *meterLookAndFeel; }

    /** True while the meter uses a look-and-feel of its own because its component
        look-and-feel has no meter operations.
    */
    bool isUsingFallbackLookAndFeel() const noexcept { return fallbackLookAndFeel != nullptr; }

    /** Run by a left click on a channel's clip light. */
    ClickCallback clipLightClickCallback;

    /** Run by a left click on a channel's max number. */
    ClickCallback maxNumberClickCallback;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    juce::WeakReference<LevelMeterSource> meterSource;
    const MeterFlags meterFlags;
    int refreshRateHz = 30;
    std::unique_ptr<LevelMeterLookAndFeel> fallbackLookAndFeel;
    LookAndFeelMethods* meterLookAndFeel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace lumetra
