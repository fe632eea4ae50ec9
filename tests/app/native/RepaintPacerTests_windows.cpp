#include "app/RepaintPacer.h"
#include "window/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** A top-level window that counts how often it has been painted. */
struct CountingWindow : juce::Component
{
    CountingWindow()
    {
        setBounds (100, 100, 200, 120);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }

    int paints = 0;
};

/** Asks for a repaint and waits (a second at most) until the window has been painted. */
bool repaintReachesTheScreen (CountingWindow& window, juce::Rectangle<int> area)
{
    const auto before = window.paints;
    window.repaint (area);
    return quorlo::test::pumpMessagesUntil ([&] { return window.paints > before; }, 1000);
}
} // namespace

// Under Wine no thread hands JUCE vertical blanks, so without the pacer a window keeps the
// picture it was first shown with.
TEST (RepaintPacer, EveryWindowShowsItsChangesWithinASecond)
{
    auto before = std::make_unique<CountingWindow>();   // shown before the pacer starts
    quorlo::RepaintPacer pacer;
    auto after = std::make_unique<CountingWindow>();    // as a dialog, shown later
    auto& dialog = *after;

    for (auto* window : { before.get(), after.get() })
    {
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return window->paints > 0; }));
        EXPECT_TRUE (repaintReachesTheScreen (*window, window->getLocalBounds()));
        EXPECT_TRUE (repaintReachesTheScreen (*window, { 10, 10, 5, 5 }));   // a part of it
    }

    EXPECT_EQ (pacer.getNumWindowsPaced(), 2);

    // A window that goes leaves the others paced; one that comes back is paced again.
    before.reset();
    EXPECT_TRUE (repaintReachesTheScreen (dialog, dialog.getLocalBounds()));
    EXPECT_EQ (pacer.getNumWindowsPaced(), 1);

    before = std::make_unique<CountingWindow>();
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return before->paints > 0; }));
    EXPECT_TRUE (repaintReachesTheScreen (*before, before->getLocalBounds()));
    EXPECT_EQ (pacer.getNumWindowsPaced(), 2);
}

TEST (RepaintPacer, ResizedWindowIsPaintedWhole)
{
    quorlo::RepaintPacer pacer;
    CountingWindow window;
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return window.paints > 0; }));

    // The content is laid out anew, so all of it changes, also where the window was before.
    struct Content : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            oldPartPainted = oldPartPainted || g.clipRegionIntersects ({ 0, 0, 10, 10 });
            newPartPainted = newPartPainted || g.clipRegionIntersects ({ 400, 280, 10, 10 });
        }

        bool oldPartPainted = false, newPartPainted = false;
    } content;

    window.addAndMakeVisible (content);
    content.setBounds (window.getLocalBounds());
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return content.oldPartPainted; }));

    content.oldPartPainted = false;
    window.setSize (420, 300);
    content.setBounds (window.getLocalBounds());
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return content.oldPartPainted && content.newPartPainted; }, 1000));
}
