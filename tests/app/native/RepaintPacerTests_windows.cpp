#include "app/RepaintPacer.h"
#include "support/MessagePump.h"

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

/** A window of the test's own making, which hands out vertical blanks when the test says so,
    as JUCE's thread for its monitor would, and counts the pacer's calls to paint it.
*/
struct PeerWithBlanks : juce::ComponentPeer
{
    explicit PeerWithBlanks (juce::Component& c) : juce::ComponentPeer (c, 0) {}

    void blank()  { vBlankListeners.call ([] (auto& l) { l.onVBlank(); }); }

    void performAnyPendingRepaintsNow() override  { ++paints; }
    int paints = 0;

    void* getNativeHandle() const override  { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override  { return { 0, 0, 10, 10 }; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override  { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override  { return p; }
    void setMinimised (bool) override {}
    bool isMinimised() const override  { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override  { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int>, bool) const override  { return false; }
    OptionalBorderSize getFrameSizeIfPresent() const override  { return {}; }
    juce::BorderSize<int> getFrameSize() const override  { return {}; }
    bool setAlwaysOnTop (bool) override  { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override  { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override  { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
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

// Where JUCE's own thread hands a window its blanks, the pacer leaves it alone; where the
// blanks stop, it takes over, and gives the window back once they come again. The clock is
// the test's, so only the blanks the test hands out count.
TEST (RepaintPacer, LeavesAWindowThatSeesBlanksToJuce)
{
    juce::uint32 now = 1000;
    quorlo::RepaintPacer pacer ([&now] { return now; });

    juce::Component a, b;
    PeerWithBlanks withBlanks (a), withoutBlanks (b);

    // Each of the pacer's looks paints the window that never sees a blank.
    auto looks = [&] (int count)
    {
        const auto target = withoutBlanks.paints + count;
        return quorlo::test::pumpMessagesUntil ([&] { return withoutBlanks.paints >= target; });
    };

    ASSERT_TRUE (looks (1));
    withBlanks.blank();
    const auto paintsWithBlanks = withBlanks.paints;
    ASSERT_TRUE (looks (3));
    EXPECT_EQ (withBlanks.paints, paintsWithBlanks);
    EXPECT_EQ (pacer.getNumWindowsPaced(), 1);

    now += 300;   // no blank for a while
    ASSERT_TRUE (looks (2));
    EXPECT_GE (withBlanks.paints, paintsWithBlanks + 1);
    EXPECT_EQ (pacer.getNumWindowsPaced(), 2);

    withBlanks.blank();
    const auto paintsAgain = withBlanks.paints;
    ASSERT_TRUE (looks (3));
    EXPECT_EQ (withBlanks.paints, paintsAgain);
    EXPECT_EQ (pacer.getNumWindowsPaced(), 1);
}
