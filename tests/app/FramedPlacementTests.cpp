// The placement of the main window once a window manager has framed it, driven by a stand-in
// for the window system and a clock of the test's own.

#include "app/FramedPlacement.h"

#include <gtest/gtest.h>

using quorlo::FramedPlacement;
using quorlo::WindowFrameProbe;
using P = juce::Point<int>;

namespace
{
/** A window manager as the placement sees it: it shows the window after a few looks, puts a
    client area that asks to be at p at p + displacement while JUCE does not allow for the
    frame, and at p + quirk once it does. One that announces its frame tells JUCE after a few
    looks more; one that does not never does.
*/
struct StandInWindowManager : WindowFrameProbe
{
    explicit StandInWindowManager (juce::Component& w) : window (w) {}

    std::optional<Look> look() override
    {
        ++looks;

        if (looks <= looksBeforeShown)
            return std::nullopt;

        const auto known = announces && looks > looksBeforeAnnounced;

        // The window manager answers the window's last request, and JUCE hears where it landed.
        if (window.getPosition() != landedAt && window.getPosition() != lastSeen)
        {
            const auto asked = window.getPosition();
            landedAt = asked + (known ? P() : displacement) + quirk;
            requests.push_back (asked);
        }

        window.setTopLeftPosition (landedAt);
        lastSeen = landedAt;
        return Look { landedAt, frame, known || frame.getTopAndBottom() + frame.getLeftAndRight() == 0, announces };
    }

    /** The user drags the window (the window manager moves it, and JUCE hears of it). */
    void userMovesTo (P p) { landedAt = lastSeen = p; window.setTopLeftPosition (p); }

    juce::Component& window;
    juce::BorderSize<int> frame;
    P displacement, quirk, landedAt { -1, -1 }, lastSeen { -1, -1 };
    bool announces = true;
    int looks = 0, looksBeforeShown = 2, looksBeforeAnnounced = 4;
    std::vector<P> requests;
};

struct Placement
{
    explicit Placement (P askedPosition, std::function<void (StandInWindowManager&)> setUp)
    {
        window.setBounds (askedPosition.x, askedPosition.y, 900, 650);
        auto probe = std::make_unique<StandInWindowManager> (window);
        wm = probe.get();
        wm->landedAt = wm->lastSeen = askedPosition;   // where JUCE put it before it was shown
        setUp (*wm);
        placement = std::make_unique<FramedPlacement> (window, std::move (probe), askedPosition,
                                                       [this] (juce::BorderSize<int> f) { framesAsked.push_back (f); return target; },
                                                       [this] { return now; });
        placement->windowPainted();
    }

    /** Looks every 20 ms of the test's clock until the placement ends, with a bound. */
    void runUntilPlaced (int maxLooks = 2000)
    {
        for (int i = 0; i < maxLooks && placement->isPlacing(); ++i)
            step();
    }

    void step() { now += 20; placement->look(); }

    juce::Component window;
    StandInWindowManager* wm = nullptr;
    std::unique_ptr<FramedPlacement> placement;
    juce::uint32 now = 1000;
    P target { 300, 200 };
    std::vector<juce::BorderSize<int>> framesAsked;
};
} // namespace

TEST (FramedPlacement, PutsTheClientAreaWhereItIsMeantToBeUnderEveryKindOfWindowManager)
{
    struct Case
    {
        const char* name;
        bool announces;
        juce::BorderSize<int> frame;
        P displacement, quirk;
        size_t moves;   // requests after the one made before the window was shown
    };

    const Case cases[] {
        { "announces its frame (openbox)",        true,  { 21, 1, 5, 1 }, { 1, 21 }, {},         1 },
        { "does not announce it (twm)",           false, { 29, 2, 2, 2 }, { 0, 27 }, {},         1 },
        { "lands a little off",                   false, { 29, 2, 2, 2 }, { 0, 27 }, { -2, -2 }, 2 },
        { "places against the rules",             false, { 29, 2, 2, 2 }, { 0, 50 }, {},         2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Placement p ({ 300, 230 }, [&] (StandInWindowManager& wm)
        {
            wm.announces = c.announces;
            wm.frame = c.frame;
            wm.displacement = c.displacement;
            wm.quirk = c.quirk;
        });

        // Asked before it was shown: the window manager put the frame there.
        p.wm->landedAt = p.wm->lastSeen = P (300, 230) + c.displacement;
        p.runUntilPlaced();

        EXPECT_FALSE (p.placement->isPlacing());
        EXPECT_EQ (p.window.getPosition(), p.target);
        ASSERT_EQ (p.framesAsked.size(), 1u);
        EXPECT_EQ (p.framesAsked[0], c.frame);
        EXPECT_EQ (p.wm->requests.size(), c.moves + 1);
        EXPECT_EQ (p.placement->positionToStore(), p.target);
    }
}

TEST (FramedPlacement, AQuitBeforeTheWindowStandsWhereItIsMeantStoresThatPlace)
{
    Placement p ({ 300, 230 }, [] (StandInWindowManager& wm) { wm.frame = { 21, 1, 5, 1 }; wm.displacement = { 1, 21 }; });
    p.wm->landedAt = p.wm->lastSeen = { 301, 251 };

    // Not shown yet: where it was put.
    p.step();
    EXPECT_TRUE (p.placement->isPlacing());
    EXPECT_EQ (p.placement->positionToStore(), P (300, 230));

    // Shown, with the frame where the window asked to be: still where it was put.
    p.step();
    p.step();
    EXPECT_EQ (p.window.getPosition(), P (301, 251));
    EXPECT_EQ (p.placement->positionToStore(), P (300, 230));

    // Framed, on its way: where it is meant to be, not where the frame put it.
    p.step();
    p.step();
    EXPECT_TRUE (p.placement->isPlacing());
    EXPECT_NE (p.wm->landedAt, p.target);
    EXPECT_EQ (p.placement->positionToStore(), p.target);

    // Arrived, and watched for a while before it counts as placed.
    for (int i = 0; i < 3; ++i)
        p.step();

    EXPECT_EQ (p.window.getPosition(), p.target);
    EXPECT_TRUE (p.placement->isPlacing());
    p.now += FramedPlacement::settleMs;
    p.step();
    EXPECT_FALSE (p.placement->isPlacing());
}

TEST (FramedPlacement, AfterArrivingOnlyTheWindowManagersPutBackIsUndone)
{
    const juce::BorderSize<int> frame (21, 1, 5, 1);
    Placement p ({ 300, 200 }, [&] (StandInWindowManager& wm) { wm.frame = frame; wm.displacement = { 1, 21 }; wm.looksBeforeAnnounced = 0; });
    p.step();
    p.step();
    p.step();
    ASSERT_EQ (p.window.getPosition(), p.target);
    ASSERT_TRUE (p.placement->isPlacing());

    // A window manager that puts the window back by its frame after placing it is corrected.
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

TEST (FramedPlacement, AUsersMoveBeforeTheArrivalWasSeenStaysToo)
{
    // A busy machine: the window arrived and the user moved it before the placement looked.
    Placement p ({ 300, 200 }, [] (StandInWindowManager& wm) { wm.frame = { 21, 1, 5, 1 }; wm.displacement = { 1, 21 }; wm.looksBeforeAnnounced = 0; });
    p.wm->landedAt = p.wm->lastSeen = { 301, 221 };
    p.target = { 250, 150 };
    p.step();
    p.step();
    p.step();
    ASSERT_EQ (p.window.getPosition(), p.target);   // asked for, not yet seen to have landed

    p.wm->userMovesTo ({ 420, 310 });
    p.runUntilPlaced();
    EXPECT_EQ (p.window.getPosition(), P (420, 310));
    EXPECT_EQ (p.placement->positionToStore(), P (420, 310));
}

TEST (FramedPlacement, UnderAWindowManagerThatDoesNotAnnounceItsFrameJucesOwnLaterMoveIsUndone)
{
    Placement p ({ 300, 200 }, [] (StandInWindowManager& wm) { wm.frame = { 29, 2, 2, 2 }; wm.displacement = { 0, 27 }; wm.announces = false; });
    p.wm->landedAt = p.wm->lastSeen = { 300, 227 };

    for (int i = 0; i < 5; ++i)
        p.step();

    ASSERT_EQ (p.window.getPosition(), p.target);
    ASSERT_TRUE (p.placement->isPlacing());

    // JUCE sends the window's bounds again, not knowing the frame: the frame goes where the
    // client area was, and the client area lands lower by the title bar.
    p.wm->userMovesTo (p.target + P (0, 27));
    p.step();
    p.step();
    EXPECT_EQ (p.window.getPosition(), p.target);
    EXPECT_TRUE (p.placement->isPlacing());
}

TEST (FramedPlacement, WhenJuceHearsOfTheFrameLateItsMovesStopBeingCorrected)
{
    // The window manager announces its frame, but JUCE only hears of it after the first move.
    Placement p ({ 300, 200 }, [] (StandInWindowManager& wm)
    {
        wm.frame = { 21, 1, 5, 1 };
        wm.displacement = { 1, 21 };
        wm.looksBeforeAnnounced = 1000000;
    });
    p.wm->landedAt = p.wm->lastSeen = { 301, 221 };

    for (int i = 0; p.window.getPosition() != p.target && i < 50; ++i)
        p.step();

    ASSERT_EQ (p.window.getPosition(), p.target);
    ASSERT_TRUE (p.placement->isPlacing());

    // JUCE hears of the frame and sends the place it was last asked for again, now allowing for
    // the frame: the window lands where the corrected move asked; put back, uncorrected.
    p.wm->looksBeforeAnnounced = 0;
    p.wm->userMovesTo (p.target - P (1, 21));
    p.runUntilPlaced();
    EXPECT_EQ (p.window.getPosition(), p.target);
    EXPECT_EQ (p.placement->positionToStore(), p.target);
}

TEST (FramedPlacement, NoFrameOrNoWindowChangesNothing)
{
    // Nothing frames the window (no window manager): where it stands is where it stays.
    {
        Placement p ({ 123, 145 }, [] (StandInWindowManager&) {});
        p.runUntilPlaced();
        EXPECT_EQ (p.window.getPosition(), P (123, 145));
        EXPECT_TRUE (p.framesAsked.empty());
        EXPECT_TRUE (p.wm->requests.empty());
    }

    // Never shown: the placement gives up after a while by the clock, keeping where it was put.
    {
        Placement p ({ 123, 145 }, [] (StandInWindowManager& wm) { wm.looksBeforeShown = 1000000; });
        p.step();
        EXPECT_TRUE (p.placement->isPlacing());
        p.now += FramedPlacement::giveUpMs;
        p.step();
        EXPECT_FALSE (p.placement->isPlacing());
        EXPECT_EQ (p.placement->positionToStore(), P (123, 145));
    }
}
