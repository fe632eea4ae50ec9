/*
 * Groups the colour ids and drawing operations of a goniometer display. The struct cannot be
 * instantiated and only serves as a scope. A look-and-feel inherits LookAndFeelMethods and
 * implements each pure virtual.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "level_meter/StereoSampleRing.h"

namespace lumetra
{

/** The colour ids and drawing operations of a goniometer display.
    Only a scope: the look-and-feel implements the operations.
*/
struct StereoFieldComponent
{
    StereoFieldComponent() = delete;

    enum ColourIds
    {
        // Each id is a distinct value under which the look-and-feel stores and looks up a colour.
        fieldBackgroundColourId = 0x2200101,
        fieldOutlineColourId    = 0x2200102,
        fieldCircleColourId     = 0x2200103,
        fieldTraceColourId      = 0x2200104,
        fieldSpare1ColourId     = 0x2200105,
        fieldSpare2ColourId     = 0x2200106
    };

    class LookAndFeelMethods
    {
    public:
        // The virtual destructor lets an implementation be destroyed through a pointer to this
        // interface.
        virtual ~LookAndFeelMethods() = default;

        virtual void setupDefaultStereoFieldColours() = 0;
        virtual void drawGoniometerBackground (juce::Graphics&, juce::Rectangle<float> area,
                                               float margin, float lineThickness) = 0;
        virtual void drawGoniometerTrace (juce::Graphics&, juce::Rectangle<float> area,
                                          const StereoSampleRing& ring, int leftChannel, int rightChannel) = 0;
        virtual void drawHalfCircleScale (juce::Graphics&, juce::Rectangle<float> area,
                                          float margin, float lineThickness) = 0;
        virtual void drawStereoFieldSpare (juce::Graphics&, juce::Rectangle<float> area,
                                           const StereoSampleRing& ring, int leftChannel, int rightChannel) = 0;
    };
};

} // namespace lumetra
