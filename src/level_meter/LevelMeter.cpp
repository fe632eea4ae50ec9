/*
 * Draws a level meter whose painting and hit tests go through the LookAndFeelMethods resolved in
 * lookAndFeelChanged, either from the component's look-and-feel or from a fallback the meter owns.
 * A timer repaints it, and each paint then asks the source to run its decay step. A left click is
 * hit-tested against the clip lights and the max numbers, and runs the matching click callback.
 */
#include "level_meter/LevelMeter.h"

#include "level_meter/LevelMeterLookAndFeel.h"

namespace lumetra
{

namespace
{
    // The default handler for both callbacks ignores the channel and modifiers and clears every
    // channel.
    void clearMaxLevelsAndClipLights (LevelMeter& meter, int, juce::ModifierKeys)
    {
        meter.clearMaxLevelDisplay();
        meter.clearClipIndicator();
    }
}

LevelMeter::LevelMeter (MeterFlags flags)
    : clipLightClickCallback (clearMaxLevelsAndClipLights),
      maxNumberClickCallback (clearMaxLevelsAndClipLights),
      meterFlags (flags)
{
    // Resolved in the constructor, so meterLookAndFeel is non-null before the first paint or
    // resize.
    lookAndFeelChanged();
    startTimerHz (refreshRateHz);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::setMeterSource (LevelMeterSource* source)
{
    meterSource = source;
    repaint();
}

void LevelMeter::setRefreshRate (int rateHz)
{
    refreshRateHz = rateHz;
    startTimerHz (rateHz);   // stops the timer for a rate of 0 or less
}

void LevelMeter::clearMaxLevelDisplay()
{
    // The weak reference yields null once the source is destroyed, so a cleared source is skipped.
    if (auto* source = meterSource.get())
        source->clearMaxOverallLevels();
}

void LevelMeter::clearClipIndicator()
{
    if (auto* source = meterSource.get())
        source->clearClipFlags();
}

//==============================================================================
void LevelMeter::mouseDown (const juce::MouseEvent& e)
{
    auto* source = meterSource.get();

    if (source == nullptr)
        return;

    const auto inner = meterLookAndFeel->meterInnerBounds (getLocalBounds().toFloat(), meterFlags);

    if (! e.mods.isLeftButtonDown())
        return;

    const auto position = e.getPosition();
    const auto clipChannel = meterLookAndFeel->hitTestClipLight (position, meterFlags, inner, source);

    // One click can run both callbacks when it hits a clip light and a max number.
    if (clipChannel >= 0 && clipLightClickCallback)
        clipLightClickCallback (*this, clipChannel, e.mods);

    // The first callback may have changed the source, so it is looked up again.
    const auto numberChannel = meterLookAndFeel->hitTestMaxNumber (position, meterFlags, inner, meterSource.get());

    if (numberChannel >= 0 && maxNumberClickCallback)
        maxNumberClickCallback (*this, numberChannel, e.mods);
}

void LevelMeter::parentHierarchyChanged()
{
    // The inherited look-and-feel may change with the parent, so the methods are resolved again.
    lookAndFeelChanged();
}

void LevelMeter::lookAndFeelChanged()
{
    // A look-and-feel with meter methods replaces the fallback, which is then freed; otherwise one
    // fallback is created and kept.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        meterLookAndFeel = methods;
        fallbackLookAndFeel.reset();
        return;
    }

    if (fallbackLookAndFeel == nullptr)
        fallbackLookAndFeel = std::make_unique<LevelMeterLookAndFeel>();

    meterLookAndFeel = fallbackLookAndFeel.get();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saveState (g);

    const auto bounds = getLocalBounds().toFloat();
    auto* source = meterSource.get();
    // Without a source, one empty channel background is drawn.
    const auto numChannels = source != nullptr ? source->getNumChannels() : 1;

    meterLookAndFeel->drawMeterBackground (g, meterFlags, bounds);
    meterLookAndFeel->drawMeterBarsBackground (g, meterFlags, bounds, numChannels, -1);
    meterLookAndFeel->drawMeterBars (g, meterFlags, bounds, source, -1, -1);

    // Decay runs after the drawing, so every timed repaint moves the levels one step toward
    // silence.
    if (source != nullptr)
        source->decayLevelsIfDue();
}

void LevelMeter::resized()
{
    // The gradients depend on the size, so they are rebuilt on each resize.
    meterLookAndFeel->updateMeterGradients();
}

void LevelMeter::timerCallback()
{
    repaint();
}

} // namespace lumetra
