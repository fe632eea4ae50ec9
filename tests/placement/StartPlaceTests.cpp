// Where the main window starts and how large, for every kind of screen and frame.

#include "placement/StartPlace.h"

#include <gtest/gtest.h>

#include <climits>

using quorlo::StartPlace;

// Each case gives a saved client-area position (or none), a client size, a frame and a user area,
// and expects the client rectangle placeWindow returns, with the frame counted so the title bar
// and borders stay on the user area too.
TEST (StartPlace, TheWholeWindowFrameIncludedStaysInsideTheUserArea)
{
    struct Case
    {
        const char* name;
        // No saved position centres the window: 800 x 600 on 1920 x 1040 starts at ((1920 - 800) /
        // 2, (1040 - 600) / 2) = (560, 220).
        std::optional<juce::Point<int>> saved;
        int w, h;
        juce::BorderSize<int> frame;   // top, left, bottom, right
        // The user area may start away from the origin; positions are then clamped to its own
        // edges, so (1930, -5) on an area starting at (1920, 0) becomes (1930, 0).
        juce::Rectangle<int> userArea, expected;
    };

    const juce::Rectangle<int> screen (0, 0, 1920, 1040), small (0, 0, 1024, 600), smaller (0, 0, 800, 600);
    // Frames are given as top, left, bottom, right, so thin has a 23-pixel title bar and 1-pixel
    // borders.
    const juce::BorderSize<int> none, twm (29, 2, 2, 2), thin (23, 1, 1, 1), wideRight (23, 4, 4, 6);

    // Worked limits: with wideRight the client x may reach 1920 - 6 - 800 = 1114 and y 1040 - 4 -
    // 600 = 436. A window wider or taller than the area is pinned to the left or top edge: a
    // 1030-high window saved at y 50 moves to 1040 - 1030 = 10, and 900 wide in 800 x 600 under
    // twm still sits at the left border, x 2.
    const Case cases[] {
        { "within reach, near the top", juce::Point<int> (100, 10),    800, 600,  none, screen, { 100, 10, 800, 600 } },
        { "far right and low",         juce::Point<int> (1500, 700),   800, 600,  none, screen, { 1120, 440, 800, 600 } },
        { "far off-screen",            juce::Point<int> (9000, 9000),  800, 600,  none, screen, { 1120, 440, 800, 600 } },
        { "left of the user area",     juce::Point<int> (-300, 200),   800, 600,  none, screen, { 0, 200, 800, 600 } },
        { "unset",                     std::nullopt,                   800, 600,  none, screen, { 560, 220, 800, 600 } },
        { "wider than the user area",  juce::Point<int> (50, 100),     2000, 600, none, screen, { 0, 100, 2000, 600 } },
        { "taller, saved top 0",       juce::Point<int> (0, 0),        800, 1030, none, screen, { 0, 0, 800, 1030 } },
        { "taller, saved top 50",      juce::Point<int> (0, 50),       800, 1030, none, screen, { 0, 10, 800, 1030 } },
        { "offset user area",          juce::Point<int> (1930, 5),     800, 600,  none, { 1920, 0, 1280, 1000 }, { 1930, 5, 800, 600 } },
        { "above an offset user area", juce::Point<int> (1930, -5),    800, 600,  none, { 1920, 0, 1280, 1000 }, { 1930, 0, 800, 600 } },
        { "offset user area, centred", std::nullopt,                   801, 601,  none, { 1920, 20, 1281, 1001 }, { 2160, 220, 801, 601 } },

        // A frame: the title bar and the borders stay on the user area too.
        { "framed, at the top left",   juce::Point<int> (0, 0),        900, 650,  thin, screen, { 1, 23, 900, 650 } },
        { "framed, left at the top edge", juce::Point<int> (100, 23),  900, 650,  thin, screen, { 100, 23, 900, 650 } },
        { "framed, title bar above the top", juce::Point<int> (100, 22), 900, 650, thin, screen, { 100, 23, 900, 650 } },
        { "framed, where it fits",     juce::Point<int> (10, 40),      900, 650,  thin, screen, { 10, 40, 900, 650 } },
        { "framed, at the right",      juce::Point<int> (1119, 100),   800, 600,  wideRight, screen, { 1114, 100, 800, 600 } },
        { "framed, at the foot",       juce::Point<int> (100, 440),    800, 600,  wideRight, screen, { 100, 436, 800, 600 } },
        { "a tall title bar",          juce::Point<int> (100, 10),     800, 600,  juce::BorderSize<int> (45, 0, 0, 0), screen, { 100, 45, 800, 600 } },

        // Small screens, with the window fitted to them.
        { "1024 x 600, fitted, kept",  juce::Point<int> (100, 29),     900, 569,  twm, small, { 100, 29, 900, 569 } },
        { "1024 x 600, saved low right on a large screen", juce::Point<int> (1800, 1000), 900, 569, twm, small, { 122, 29, 900, 569 } },
        { "1024 x 600, centred",       std::nullopt,                   900, 570,  StartPlace::assumedFrame(), small, { 62, 30, 900, 570 } },
        { "800 x 600, fitted",         juce::Point<int> (300, 300),    796, 569,  twm, smaller, { 2, 29, 796, 569 } },
        { "800 x 600, too large",      juce::Point<int> (300, 300),    900, 650,  twm, smaller, { 2, 29, 900, 650 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Whole rectangles are compared, so position and size must both match; every expected size
        // equals the given w and h.
        EXPECT_EQ (StartPlace::placeWindow (c.saved, c.w, c.h, c.frame, c.userArea), c.expected);
    }
}

// fitToUserArea shrinks the usual size and minimum so client plus frame fit the user area, but not
// below 640 x 420.
TEST (StartPlace, OnASmallScreenTheSizeAndMinimumGiveWayToTheUserArea)
{
    struct Case
    {
        const char* name;
        juce::Point<int> usual, usualMinimum;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> userArea;
        // Size and minimum are capped separately: a usual 1000 x 700 with minimum 900 x 650 on
        // 1024 x 600 under twm gives size 1000 x 569 and minimum 900 x 569.
        juce::Point<int> size, minimum;
    };

    const juce::Point<int> usual (900, 650);
    const juce::BorderSize<int> none, twm (29, 2, 2, 2), openbox (21, 1, 5, 1);

    // Under twm the room is 1024 - 2 - 2 = 1020 wide and 600 - 29 - 2 = 569 high, so only the
    // height shrinks on 1024 x 600. On 640 x 480 the width room of 636 is raised back to the 640
    // floor while the height gives 449. "just room" is exactly 900 + 4 by 650 + 31.
    const Case cases[] {
        { "a large screen changes nothing", usual, usual, twm, { 0, 0, 1920, 1040 }, usual, usual },
        { "just room",                      usual, usual, twm, { 0, 0, 904, 681 }, usual, usual },
        { "1024 x 600",                     usual, usual, twm, { 0, 0, 1024, 600 }, { 900, 569 }, { 900, 569 } },
        { "1024 x 600, another frame",      usual, usual, openbox, { 0, 0, 1024, 600 }, { 900, 574 }, { 900, 574 } },
        { "800 x 600",                      usual, usual, twm, { 0, 0, 800, 600 }, { 796, 569 }, { 796, 569 } },
        { "800 x 600 less a panel",         usual, usual, none, { 0, 30, 800, 570 }, { 800, 570 }, { 800, 570 } },
        { "640 x 480",                      usual, usual, twm, { 0, 0, 640, 480 }, { 640, 449 }, { 640, 449 } },
        { "smaller than the smallest",      usual, usual, twm, { 0, 0, 320, 240 }, { 640, 420 }, { 640, 420 } },
        { "usual size above the minimum",   { 1000, 700 }, usual, twm, { 0, 0, 1024, 600 }, { 1000, 569 }, { 900, 569 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fitted = StartPlace::fitToUserArea (c.usual, c.usualMinimum, c.frame, c.userArea);
        EXPECT_EQ (fitted.size, c.size);
        EXPECT_EQ (fitted.minimum, c.minimum);
    }
}

// sizeAtPlacement keeps a chosen size that fits, caps each dimension at the room the user area
// leaves, and raises one below the fitted minimum up to it.
TEST (StartPlace, AtPlacementOnlyAWindowTooLargeForTheScreenIsMadeSmaller)
{
    struct Case
    {
        const char* name;
        juce::Point<int> current;
        juce::Rectangle<int> userArea;
        juce::Point<int> expected;
    };

    const juce::Point<int> usual (900, 650);
    const juce::BorderSize<int> twm (29, 2, 2, 2);

    // 2500 x 1200 on 1920 x 1040 under twm becomes 1920 - 4 by 1040 - 31 = 1916 x 1009; a stored
    // 900 x 560 left by a larger frame grows to the fitted minimum 900 x 569.
    const Case cases[] {
        { "usual size, large screen",            usual,         { 0, 0, 1920, 1040 }, usual },
        { "made larger, large screen",           { 1300, 900 }, { 0, 0, 1920, 1040 }, { 1300, 900 } },
        { "made larger than the screen",         { 2500, 1200 }, { 0, 0, 1920, 1040 }, { 1916, 1009 } },
        { "usual size, 1024 x 600",              usual,         { 0, 0, 1024, 600 },  { 900, 569 } },
        { "fitted with a larger frame before",   { 900, 560 },  { 0, 0, 1024, 600 },  { 900, 569 } },
        { "made wider, 1024 x 600",              { 1000, 650 }, { 0, 0, 1024, 600 },  { 1000, 569 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fit is worked out per case from the usual 900 x 650 as both size and minimum, with
        // the twm frame; only the current size and user area vary.
        const auto fitted = StartPlace::fitToUserArea (usual, usual, twm, c.userArea);
        EXPECT_EQ (StartPlace::sizeAtPlacement (c.current, fitted), c.expected);
    }
}

// A position counts as on a display when at least one pixel of the w x h window overlaps any
// display rectangle; no frame is involved.
TEST (StartPlace, TellsAWindowOnSomeDisplayFromOneOnNone)
{
    // Two displays side by side, the right one shorter.
    const juce::Array<juce::Rectangle<int>> displays { juce::Rectangle<int> (0, 0, 1920, 1080),
                                                       juce::Rectangle<int> (1920, 0, 1280, 1024) };
    const int w = 900, h = 650;

    struct Case
    {
        const char* name;
        juce::Point<int> position;
        bool onDisplay;
    };

    // x = -899 leaves one column at x 0 and -900 leaves none; the pair ends at 1920 + 1280 = 3200,
    // so x 3199 overlaps by one. At (2000, 1024) the right display, only 1024 high, is missed and
    // the left one does not reach x 2000. Positions near INT_MAX or INT_MIN, where adding the size
    // leaves the int range, are expected to count as off.
    const Case cases[] {
        { "inside the left display",    { 100, 100 },                  true },
        { "inside the right display",   { 2000, 300 },                 true },
        { "one pixel on, at the left",  { -899, 0 },                   true },
        { "just off, at the left",      { -900, 0 },                   false },
        { "one pixel on, at the top",   { 0, -649 },                   true },
        { "just off, at the top",       { 0, -650 },                   false },
        { "one pixel on, at the right", { 3199, 0 },                   true },
        { "just off, at the right",     { 3200, 0 },                   false },
        { "one pixel on, at the foot",  { 0, 1079 },                   true },
        { "just off, at the foot",      { 0, 1080 },                   false },
        { "below the shorter display",  { 2000, 1024 },                false },
        { "near the end of int",        { 2147483600, 2147483600 },    false },
        { "largest int",                { INT_MAX, 0 },                false },
        { "smallest int",               { INT_MIN, INT_MIN },          false },
        { "left far out, top on",       { INT_MIN, 100 },              false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (StartPlace::isOnAnyDisplay (c.position, w, h, displays), c.onDisplay);
    }

    // An empty display list leaves every position off-display.
    EXPECT_FALSE (StartPlace::isOnAnyDisplay ({ 0, 0 }, w, h, {}));
}
