// The placement of the main window by a window manager, driven by a stand-in for the window
// system and a clock of the test's own.

#include "placement/FramedPlacement.h"

#include <gtest/gtest.h>

using quorlo::FramedPlacement;
using quorlo::WindowFrameProbe;
using P = juce::Point<int>;

namespace
{
/** A window manager as the placement sees it: it places the window after a few looks, either
    as asked (client area where the window stood when it was about to be shown) or with its
    frame there; it puts a client area that asks to move to p at p + quirk where it honours
    the request, and at p + the frame's corner where it does not.
*/
struct StandInWindowManager : WindowFrameProbe
{
    explicit StandInWindowManager (juce::Component& w) : window (w) {}

    std::optional<Look> look() override
    {
        ++looks;

        if (! askedBeforeShown || looks <= looksBeforePlaced)
            return std::nullopt;

        if (! placed)
        {
            placed = true;
            size = { window.getWidth(), window.getHeight() };
            landedAt = askedAt + (honoursAtShow ? P() : corner()) + putAside;
        }

        // A busy machine: before a change of size has reached the window manager, JUCE hears
        // the size the window system still has, and takes it back.
        if (resizing() && oldSizesHeard > 0)
        {
            --oldSizesHeard;
            window.setSize (size.x, size.y);
        }

        // A change of size takes a few looks to land, with JUCE's move that goes with it;
        // a move asked for meanwhile lands after them.
        if (pendingMove.has_value() && ! resizing())
            landedAt = *std::exchange (pendingMove, std::nullopt);

        // A change of size asked for without a move lands a few looks later, and JUCE hears it.
        if (pendingSize.has_value() && ++looksSinceResized > looksToResize)
        {
            size = *std::exchange (pendingSize, std::nullopt);
            window.setSize (size.x, size.y);
            looksSinceResized = 0;
        }

        if (resizing() && ++looksSinceResized > looksToResize)
        {
            size = { window.getWidth(), window.getHeight() };
            landedAt += moveWithResize;
            looksSinceResized = 0;
        }

        window.setTopLeftPosition (landedAt);   // JUCE hears where it stands
        return Look { landedAt, size, frame };
    }

    void aboutToShow() override
    {
        askedBeforeShown = true;
        askedAt = window.getPosition();
    }

    void moveClientAreaTo (P p) override
    {
        requests.push_back (p);
        const auto landing = p + (honoursMoves ? P() : corner()) + quirk;

        if (placed && resizing())
            pendingMove = landing;
        else
            landedAt = landing;
    }

    void resizeClientAreaTo (P newSize) override
    {
        resizeRequests.push_back (newSize);
        pendingSize = newSize;
    }

    bool resizing() const { return size != P (window.getWidth(), window.getHeight()); }

    void placementOver() override { ++overs; }

    /** The user drags the window (the window manager moves it, and JUCE hears of it). */
    void userMovesTo (P p) { landedAt = p; window.setTopLeftPosition (p); }

    P corner() const { return { frame.getLeft(), frame.getTop() }; }

    juce::Component& window;
    juce::BorderSize<int> frame;
    P quirk, putAside, askedAt, landedAt, size, moveWithResize;
    bool honoursAtShow = true, honoursMoves = true, askedBeforeShown = false, placed = false;
    int looks = 0, looksBeforePlaced = 2, overs = 0, looksToResize = 3, looksSinceResized = 0, oldSizesHeard = 0;
    std::optional<P> pendingMove, pendingSize;
    std::vector<P> requests, resizeRequests;
};

struct Placement
{
    explicit Placement (P askedPosition, std::function<void (StandInWindowManager&)> setUp)
    {
        window.setBounds (askedPosition.x, askedPosition.y, 900, 650);
        auto probe = std::make_unique<StandInWindowManager> (window);
        wm = probe.get();
        setUp (*wm);
        placement = std::make_unique<FramedPlacement> (window, std::move (probe), askedPosition,
                                                       [this] (juce::BorderSize<int> f)
                                                       {
                                                           framesAsked.push_back (f);
                                                           window.setSize (window.getWidth(), window.getHeight() - shrinkBy);
                                                           return target;
                                                       },
                                                       [this] { return now; });
        placement->windowAboutToShow();
    }

    /** Looks every 20 ms of the test's clock until the placement ends, with a bound. */
    void runUntilPlaced (int maxLooks = 2000)
    {
        for (int i = 0; i < maxLooks && placement->isPlacing(); ++i)
            step();
    }

    /** Looks every 20 ms of the test's clock until the window has been placed once. */
    void runUntilShown()
    {
        for (int i = 0; i < 100 && ! wm->placed; ++i)
            step();
    }

    void step() { now += 20; placement->look(); }

    juce::Component window;
    StandInWindowManager* wm = nullptr;
    std::unique_ptr<FramedPlacement> placement;
    juce::uint32 now = 1000;
    P target { 300, 230 };
    int shrinkBy = 0;   // fitted to a small screen, once the frame is known
    std::vector<juce::BorderSize<int>> framesAsked;
};
} // namespace

TEST (FramedPlacement, PutsTheClientAreaWhereItIsMeantToBeUnderEveryKindOfWindowManager)
{
    struct Case
    {
        const char* name;
        bool honoursAtShow, honoursMoves;
        P quirk, target;
        size_t moves;
    };

    const juce::BorderSize<int> frame (21, 1, 5, 1);

    const Case cases[] {
        { "honours the request",                     true,  true,  {},         { 300, 230 }, 0 },
        { "frame where asked, moves honoured",       false, true,  {},         { 300, 230 }, 1 },
        { "frame where asked, moves a little off",   false, true,  { -2, -2 }, { 300, 230 }, 2 },
        { "honours nothing",                         false, false, {},         { 300, 230 }, 2 },
        { "kept on the screen for its frame",        true,  true,  {},         { 300, 21 },  1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Placement p ({ 300, 230 }, [&] (StandInWindowManager& wm)
        {
            wm.frame = frame;
            wm.honoursAtShow = c.honoursAtShow;
            wm.honoursMoves = c.honoursMoves;
            wm.quirk = c.quirk;
        });
        p.target = c.target;
        p.runUntilPlaced();

        EXPECT_TRUE (p.wm->askedBeforeShown);
        EXPECT_EQ (p.wm->askedAt, P (300, 230));
        EXPECT_FALSE (p.placement->isPlacing());
        EXPECT_EQ (p.wm->landedAt, c.target);
        ASSERT_EQ (p.framesAsked.size(), 1u);
        EXPECT_EQ (p.framesAsked[0], frame);
        EXPECT_EQ (p.wm->requests.size(), c.moves);
        EXPECT_EQ (p.placement->positionToStore(), c.target);
        EXPECT_EQ (p.wm->overs, 1);
    }
}

TEST (FramedPlacement, AWindowFittedToTheScreenIsPlacedOnceItHasTakenItsSize)
{
    // Fitted to a small screen once the frame is known: the change of size lands a few looks
    // later, with a move of JUCE's own that did not allow for the frame.
    Placement p ({ 300, 230 }, [] (StandInWindowManager& wm) { wm.frame = { 29, 2, 2, 2 }; wm.moveWithResize = { 0, 27 }; });
    p.shrinkBy = 81;
    p.runUntilPlaced();

    EXPECT_EQ (p.wm->size, P (900, 569));
    EXPECT_EQ (p.wm->landedAt, p.target);
    EXPECT_EQ (p.wm->requests.size(), 1u);   // one move, after the change of size landed
    EXPECT_EQ (p.placement->positionToStore(), p.target);

    // A busy machine: the window appears just before the placement would have given up
    // waiting for it; it is still given the while it needs once it is there.
    Placement late ({ 300, 230 }, [] (StandInWindowManager& wm) { wm.frame = { 29, 2, 2, 2 }; wm.moveWithResize = { 0, 27 }; wm.looksBeforePlaced = 1000000; });
    late.shrinkBy = 81;
    late.step();
    late.now += FramedPlacement::giveUpMs - 40;
    late.wm->looksBeforePlaced = 0;
    late.runUntilPlaced();
    EXPECT_EQ (late.wm->size, P (900, 569));
    EXPECT_EQ (late.wm->requests.size(), 1u);
    EXPECT_EQ (late.wm->landedAt, late.target);

    // A busy machine: the window takes its old size back before the new one has landed: it
    // asks for the fitted size again, without a move, and is placed once it has it.
    Placement reverted ({ 300, 230 }, [] (StandInWindowManager& wm) { wm.frame = { 29, 2, 2, 2 }; wm.moveWithResize = { 0, 27 }; wm.oldSizesHeard = 1; });
    reverted.shrinkBy = 81;
    reverted.runUntilPlaced();
    EXPECT_EQ (reverted.wm->oldSizesHeard, 0);
    EXPECT_EQ (reverted.wm->resizeRequests, std::vector<P> (1, P (900, 569)));
    EXPECT_EQ (reverted.wm->size, P (900, 569));
    EXPECT_EQ (P (reverted.window.getWidth(), reverted.window.getHeight()), P (900, 569));
    EXPECT_EQ (reverted.wm->landedAt, reverted.target);
    EXPECT_EQ (reverted.placement->positionToStore(), reverted.target);
}

TEST (FramedPlacement, AQuitBeforeTheWindowStandsWhereItIsMeantStoresThatPlace)
{
    Placement p ({ 300, 230 }, [] (StandInWindowManager& wm) { wm.frame = { 21, 1, 5, 1 }; wm.honoursAtShow = false; });
    p.target = { 250, 150 };

    // Not placed yet: where it was put.
    p.step();
    EXPECT_TRUE (p.placement->isPlacing());
    EXPECT_EQ (p.placement->positionToStore(), P (300, 230));

    // Placed with its frame where the window asked to be, on its way: where it is meant to be.
    p.runUntilShown();
    EXPECT_NE (p.window.getPosition(), p.target);
    EXPECT_EQ (p.placement->positionToStore(), p.target);

    // Arrived, and watched for a while before it counts as placed.
    p.step();
    EXPECT_EQ (p.window.getPosition(), p.target);
    EXPECT_TRUE (p.placement->isPlacing());
    p.now += FramedPlacement::settleMs;
    p.step();
    EXPECT_FALSE (p.placement->isPlacing());
    EXPECT_EQ (p.placement->positionToStore(), p.target);
}

TEST (FramedPlacement, AfterArrivingOnlyAMoveByTheFrameIsUndone)
{
    const juce::BorderSize<int> frame (21, 1, 5, 1);
    Placement p ({ 300, 230 }, [&] (StandInWindowManager& wm) { wm.frame = frame; });
    p.runUntilShown();
    p.step();
    ASSERT_EQ (p.window.getPosition(), p.target);
    ASSERT_TRUE (p.placement->isPlacing());

    // A move that put the frame, not the client area, where the window was: put back.
    p.wm->userMovesTo (p.target + P (1, 21));
    p.step();
    p.step();
    EXPECT_EQ (p.window.getPosition(), p.target);
    EXPECT_TRUE (p.placement->isPlacing());

    // The user's move stays, and ends the placement.
    p.wm->userMovesTo ({ 420, 310 });
    p.step();
    EXPECT_FALSE (p.placement->isPlacing());
    p.step();
    EXPECT_EQ (p.window.getPosition(), P (420, 310));
    EXPECT_EQ (p.placement->positionToStore(), P (420, 310));
}

TEST (FramedPlacement, TheWatchAfterArrivalLastsFromTheArrivalHoweverLateItComes)
{
    // A busy machine: the window manager places the window long after the placement began.
    const juce::BorderSize<int> frame (21, 1, 5, 1);
    Placement p ({ 300, 230 }, [&] (StandInWindowManager& wm) { wm.frame = frame; wm.looksBeforePlaced = 1000000; });
    p.step();
    p.now += 3 * FramedPlacement::settleMs;
    p.wm->looksBeforePlaced = 0;
    p.step();
    p.step();
    ASSERT_EQ (p.window.getPosition(), p.target);
    ASSERT_TRUE (p.placement->isPlacing());

    // Moved by its frame right after it arrived: still watched, so put back.
    p.wm->userMovesTo (p.target + P (1, 21));
    p.step();
    p.runUntilPlaced();
    EXPECT_EQ (p.window.getPosition(), p.target);
    EXPECT_EQ (p.placement->positionToStore(), p.target);
}

TEST (FramedPlacement, AUsersMoveBeforeTheArrivalWasSeenStaysToo)
{
    // A busy machine: the window arrived and the user moved it before the placement looked.
    Placement p ({ 300, 230 }, [] (StandInWindowManager& wm) { wm.frame = { 21, 1, 5, 1 }; wm.honoursAtShow = false; });
    p.target = { 250, 150 };
    p.runUntilShown();
    ASSERT_EQ (p.wm->requests.size(), 1u);   // asked for, not yet seen to have landed

    p.wm->userMovesTo ({ 420, 310 });
    EXPECT_EQ (p.placement->positionToStore(), P (420, 310));   // a quit now keeps it
    p.runUntilPlaced();
    EXPECT_EQ (p.window.getPosition(), P (420, 310));
    EXPECT_EQ (p.placement->positionToStore(), P (420, 310));
}

TEST (FramedPlacement, NoFrameOrNoWindowChangesNothing)
{
    // Nothing frames the window (no window manager): where it stands is where it stays.
    {
        Placement p ({ 123, 145 }, [] (StandInWindowManager&) {});
        p.target = { 123, 145 };
        p.runUntilPlaced();
        EXPECT_EQ (p.window.getPosition(), P (123, 145));
        EXPECT_TRUE (p.wm->requests.empty());
    }

    // Never placed: the placement gives up after a while by the clock, keeping where it was put.
    {
        Placement p ({ 123, 145 }, [] (StandInWindowManager& wm) { wm.looksBeforePlaced = 1000000; });
        p.step();
        EXPECT_TRUE (p.placement->isPlacing());
        p.now += FramedPlacement::giveUpMs;
        p.step();
        EXPECT_FALSE (p.placement->isPlacing());
        EXPECT_EQ (p.placement->positionToStore(), P (123, 145));
        EXPECT_EQ (p.wm->overs, 1);
    }
}

TEST (FramedPlacement, OncePlacedTheWholeWindowIsDrawnAgain)
{
    // Counts what the window is asked to draw, as JUCE's image cache of a component hears it.
    struct DrawRequests : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++whole; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}
        int whole = 0;
    };

    for (const auto neverPlaced : { false, true })
    {
        Placement p ({ 123, 145 }, [&] (StandInWindowManager& wm) { if (neverPlaced) wm.looksBeforePlaced = 1000000; });
        p.target = { 123, 145 };
        auto* requests = new DrawRequests();
        p.window.setCachedComponentImage (requests);
        p.window.setVisible (true);
        requests->whole = 0;

        p.step();
        p.now += FramedPlacement::giveUpMs;
        p.runUntilPlaced();
        ASSERT_FALSE (p.placement->isPlacing());
        EXPECT_GE (requests->whole, 1) << (neverPlaced ? "given up" : "placed");
        p.window.setCachedComponentImage (nullptr);
    }
}
