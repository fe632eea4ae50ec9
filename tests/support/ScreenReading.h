#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quorlo::test
{

/** Polls with a bound until the condition holds; whether it does. */
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (100);
    }

    return true;
}

/** The folder in the build tree where the tests keep their screenshots. */
juce::File artifactFolder();

/** Captures a window into a PNG under test-artifacts and loads it back. */
juce::Image screenshot (const juce::String& windowId, const juce::String& name);

/** Pixels of a colour (within a small tolerance) inside an area of an image. */
juce::Array<juce::Point<int>> findPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour);

/** Clicks the first pointer button at a position inside a window, as the user would. */
void click (const juce::String& windowId, juce::Point<int> positionInWindow);

} // namespace quorlo::test
