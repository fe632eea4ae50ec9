/*
 * Captures windows into PNG files under the build tree, scans images for pixels near a colour, and
 * clicks inside windows, each by running an outside command through ProgramUnderTest::run.
 */
#include "support/ProgramUnderTest.h"
#include "support/ScreenReading.h"

namespace quorlo::test
{

juce::File artifactFolder()
{
    auto folder = juce::File (QUORLO_BINARY_DIR).getChildFile ("test-artifacts");
    folder.createDirectory();
    return folder;
}

juce::Image screenshot (const juce::String& windowId, const juce::String& name)
{
    const auto file = artifactFolder().getChildFile (name + ".png");
    // With the old file gone, a failed capture loads as an invalid image, not as an earlier
    // screenshot.
    file.deleteFile();
    ProgramUnderTest::run ({ "import", "-window", windowId, file.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (file);
}

juce::Array<juce::Point<int>> findPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    juce::Array<juce::Point<int>> found;
    // Parts of the area outside the image are dropped, so no pixel is read out of bounds.
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Each channel must lie within 23 of the target, and alpha is ignored: red 200 matches
            // 177 to 223.
            if (std::abs (c.getRed() - colour.getRed()) < 24 && std::abs (c.getGreen() - colour.getGreen()) < 24
                && std::abs (c.getBlue() - colour.getBlue()) < 24)
                found.add ({ x, y });
        }

    return found;
}

void click (const juce::String& windowId, juce::Point<int> positionInWindow)
{
    const auto window = ProgramUnderTest::getWindowBounds (windowId);
    // The window's origin plus the offset gives the screen point; --sync waits until the pointer
    // is there before clicking.
    const auto p = window.getPosition() + positionInWindow;
    ProgramUnderTest::run ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
}

} // namespace quorlo::test
