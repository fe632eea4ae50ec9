/*
 * Checks the pure functions that turn a desktop's readings into the program's scale. A DPI becomes
 * a quarter step, and an Xft.dpi line is picked out of resource text. A user's setting is
 * preferred to the screen's DPI, and the scale is lowered until the smallest window fits the
 * screen. Only the part of the scale that JUCE does not already apply is handed to it. Each test
 * runs a table of inputs against expected results and prints the input that fails.
 */
#include <gtest/gtest.h>
#include "app/DesktopScale.h"

#include <limits>

using quorlo::DesktopScale;

TEST (DesktopScale, ADpiAsksForTheNearestQuarterStepFromOneToFour)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // 96 DPI counts as 1x, so 130 DPI is 130 / 96 ≈ 1.35, nearest step 1.25, and 108 DPI, at 1.125
    // exactly half-way, goes up to 1.25; zero, negative, non-finite and far too large readings
    // give no scale at all rather than a clamped one.
    const std::pair<double, std::optional<double>> cases[] {
        { 96.0, 1.0 },   { 100.0, 1.0 },  { 108.0, 1.25 }, { 120.0, 1.25 }, { 130.0, 1.25 },
        { 144.0, 1.5 },  { 168.0, 1.75 }, { 192.0, 2.0 },  { 200.0, 2.0 },  { 240.0, 2.5 },
        { 288.0, 3.0 },  { 384.0, 4.0 },  { 960.0, 4.0 },  // no larger than four
        { 72.0, 1.0 },   { 1.0, 1.0 },                     // never smaller than one
        { 0.0, {} },     { -96.0, {} },   { nan, {} },     { inf, {} },   { 20000.0, {} },
    };

    for (const auto& [dpi, scale] : cases)
        EXPECT_EQ (DesktopScale::scaleForDpi (dpi), scale) << dpi;
}

TEST (DesktopScale, XftDpiIsReadFromTheResourceDatabase)
{
    // Only a line whose key is exactly "Xft.dpi:" counts, its value must be digits with at most
    // one point and no sign or exponent, and when the key repeats the last line decides, even when
    // its value is unreadable.
    const std::pair<const char*, std::optional<double>> cases[] {
        { "Xft.dpi:\t192\n",                                   192.0 },   // as xrdb writes it
        { "Xft.antialias:\t1\nXft.dpi:  144 \nXft.hinting:\t1", 144.0 },
        { "Xft.dpi: 96\nXft.dpi: 120.5\n",                     120.5 },   // the later one holds
        { "Xft.dpi:\t192\r\n",                                 192.0 },
        { "",                                                  {} },
        { "Xft.antialias:\t1\n",                               {} },
        { "Xft.dpi:\n",                                        {} },
        { "Xft.dpi: abc\n",                                    {} },
        { "Xft.dpi: -192\n",                                   {} },
        { "Xft.dpi: 1e3\n",                                    {} },
        { "Xft.dpi: 1.9.2\n",                                  {} },
        { "Xft.dpi: .\n",                                      {} },
        { "Xft.dpi 192\n",                                     {} },
        { "Xft.dpix: 192\n",                                   {} },
        { "*dpi: 192\n",                                       {} },
        { "Xft.dpi: 192\nXft.dpi: wrong\n",                    {} },      // the later one holds
    };

    for (const auto& [resources, dpi] : cases)
        EXPECT_EQ (DesktopScale::xftDpiIn (resources), dpi) << resources;
}

TEST (DesktopScale, TheSettingComesBeforeTheScreensDpiAndTheWindowStillFits)
{
    struct Case { std::optional<double> resource, server; double scale; };

    // The Xft.dpi resource wins over the server's DPI whenever it is a valid DPI; a negative one
    // falls through to the server's 144, giving 1.5, and with neither the scale is 1.
    const Case readings[] {
        { 192.0, 96.0,  2.0 },
        { {},    192.0, 2.0 },
        { 96.0,  192.0, 1.0 },    // the user's setting holds
        { -5.0,  144.0, 1.5 },    // a setting that is no DPI counts as none
        { {},    {},    1.0 },
    };

    for (const auto& r : readings)
        EXPECT_EQ (DesktopScale::desktopScale ({ r.resource, r.server, false }), r.scale);

    // The smallest window, 640 x 450 with its title bar, stays within the screen.
    const juce::Point<int> smallest (640, 450);
    // The scale comes down by quarter steps until 640 x 450 times it fits, bounds included: on
    // 1280 x 800, 2.0 needs 900 rows but 1.75 needs 787.5; on 800 x 600, 1.5 needs 960 columns but
    // 1.25 needs exactly 800.
    const std::tuple<double, juce::Point<int>, double> fits[] {
        { 2.0,  { 2560, 1440 }, 2.0 },
        { 2.0,  { 1280, 800 },  1.75 },
        { 2.0,  { 1024, 768 },  1.5 },
        { 1.5,  { 800, 600 },   1.25 },
        { 2.0,  { 640, 480 },   1.0 },    // no smaller than one, even where it does not fit
        { 1.25, { 3840, 2160 }, 1.25 },
    };

    for (const auto& [wanted, screen, scale] : fits)
        EXPECT_EQ (DesktopScale::fittedScale (wanted, screen, smallest), scale) << wanted << " on " << screen.toString();
}

TEST (DesktopScale, JuceIsToldOnlyTheFactorItDoesNotApplyItself)
{
    struct Case { const char* what; bool scaledByWindowSystem; double wanted, juceScale, juceDpi, factor; };

    // The factor is what JUCE's own scale is multiplied by: a guess JUCE made from 144 DPI is
    // brought to the wanted 1.5 by 0.75, while a JUCE scale that does not match 96 DPI, like
    // GNOME's 2.0, is kept with 1; a JUCE scale of zero is read as 1, and where the window system
    // scales the factor stays 1.
    const Case cases[] {
        { "no scale of JUCE's own",                      false, 2.0,  1.0, 96.0,  2.0 },
        { "at 1x",                                       false, 1.0,  1.0, 96.0,  1.0 },
        { "GNOME's scaling factor is kept",              false, 1.0,  2.0, 96.0,  1.0 },
        { "GNOME's factor with Xft.dpi to match",        false, 2.0,  2.0, 96.0,  1.0 },
        { "JUCE's guess from the DPI gives way",         false, 1.5,  2.0, 144.0, 0.75 },
        { "JUCE's guess that is right stays",            false, 2.0,  2.0, 192.0, 1.0 },
        { "a scale of JUCE's that is no number",         false, 2.0,  0.0, 96.0,  2.0 },
        { "the window system scales (Windows)",          true,  2.0,  1.5, 144.0, 1.0 },
        { "the window system scales at 100 %",           true,  2.0,  1.0, 96.0,  1.0 },
    };

    for (const auto& c : cases)
    {
        // Only scaledByWindowSystem matters to globalFactor in these cases, so both DPI readings
        // are left empty.
        const DesktopScale::Reading reading { {}, {}, c.scaledByWindowSystem };
        EXPECT_DOUBLE_EQ (DesktopScale::globalFactor (reading, c.wanted, c.juceScale, c.juceDpi), c.factor) << c.what;
    }
}
