#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo::test
{

/** Stands in for a component's cached image so that every repaint request is counted:
    Component::repaint() reaches the cached image's invalidateAll() or invalidate().
    Install it with setCachedComponentImage, which takes ownership.
*/
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (int& c) : count (c) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}
    int& count;
};

} // namespace quorlo::test
