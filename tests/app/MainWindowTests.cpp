#include "app/MainWindow.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using quorlo::MainWindow;

TEST (MainWindowPlacement, InitialBoundsFollowTheSavedPositionInsideTheUserArea)
{
    struct Case
    {
        const char* name;
        std::optional<juce::Point<int>> saved;
        int w, h;
        juce::Rectangle<int> userArea, expected;
    };

    const juce::Rectangle<int> screen (0, 0, 1920, 1040);

    const Case cases[] {
        { "within reach, too high",    juce::Point<int> (100, 10),     800, 600,  screen, { 100, 30, 800, 600 } },
        { "far right and low",         juce::Point<int> (1500, 700),   800, 600,  screen, { 1120, 440, 800, 600 } },
        { "far off-screen",            juce::Point<int> (9000, 9000),  800, 600,  screen, { 1120, 440, 800, 600 } },
        { "left of the user area",     juce::Point<int> (-300, 200),   800, 600,  screen, { 0, 200, 800, 600 } },
        { "unset",                     std::nullopt,                   800, 600,  screen, { 560, 220, 800, 600 } },
        { "wider than the user area",  juce::Point<int> (50, 100),     2000, 600, screen, { 0, 100, 2000, 600 } },
        { "taller, saved top 0",       juce::Point<int> (0, 0),        800, 1030, screen, { 0, 30, 800, 1030 } },
        { "taller, saved top 50",      juce::Point<int> (0, 50),       800, 1030, screen, { 0, 10, 800, 1030 } },
        { "offset user area",          juce::Point<int> (1930, 5),     800, 600,  { 1920, 0, 1280, 1000 }, { 1930, 30, 800, 600 } },
        { "offset user area, centred", std::nullopt,                   801, 601,  { 1920, 20, 1281, 1001 }, { 2160, 220, 801, 601 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MainWindow::placeWindow (c.saved, c.w, c.h, c.userArea), c.expected);
    }
}
