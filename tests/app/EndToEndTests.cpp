// The whole program as a user runs it. Under the test's X display and a private JACK server,
// the program's output passes through a pickup-like resonant low-pass (a JACK client of the
// tests' own) back to its input. The test clicks "start", waits for a full sweep of a narrowed
// range, captures the curve into a plot slot, exports with Ctrl+E through the file browser and
// checks every exported level against the filter's exact response. Screenshots are kept under
// test-artifacts in the build folder.

#include "app/blankApplication.h"
#include "support/AudioDeviceChoice.h"
#include "support/Biquad.h"
#include "support/JackServer.h"
#include "support/PrivateDisplay.h"
#include "support/ProgramUnderTest.h"
#include "support/ScreenReading.h"
#include "support/TablePoints.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <csignal>

using quorlo::test::ProgramUnderTest;
using quorlo::test::click;
using quorlo::test::findPixels;
using quorlo::test::screenshot;
using quorlo::test::waitFor;

namespace
{
constexpr double filterFrequency = 5000.0, filterQ = 2.5;
constexpr float sweepLow = 3500.0f, sweepHigh = 6500.0f;

/** A processor state as the program stores it, holding only the sweep range. */
juce::String encodeSweepRange (float low, float high)
{
    juce::XmlElement state ("Quorlo");

    for (auto [id, value] : { std::pair { "swipeHighFrequency", high }, std::pair { "swipeLowFrequency", low } })
    {
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", (double) value);
    }

    const auto text = state.toString (juce::XmlElement::TextFormat().singleLine());
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) text.getNumBytesAsUTF8());
    block << text;
    block.writeByte (0);
    return block.getMemoryBlock().toBase64Encoding();
}

/** Reads a "key value" line from the filter's status file. */
double readStatus (const juce::File& statusFile, const juce::String& key)
{
    for (auto& line : juce::StringArray::fromLines (statusFile.loadFileAsString()))
        if (line.startsWith (key + " "))
            return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

    return 0.0;
}

// Where the measurement window puts its parts at its starting size of 900 x 650.
const juce::Rectangle<int> plotArea { 60, 24, 830, 350 };
const juce::Point<int> startButton { 105, 590 };
const juce::Point<int> firstSlotCaptureButton { 158, 465 };
} // namespace

TEST (EndToEnd, SweepThroughAResonantLowPassCaptureAndExportMatchTheFilter)
{
    const quorlo::test::PrivateDisplay display;
    ASSERT_TRUE (display.isRunning());
    quorlo::test::JackServer server (44100, 256);
    ASSERT_TRUE (server.isRunning()) << server.getStartLog();

    const quorlo::test::TemporaryHome temporaryHome ("quorlo-e2e");
    const auto& home = temporaryHome.folder;
    const auto settingsFile = home.getChildFile (".Quorlo/Quorlo.settings");

    {
        juce::PropertiesFile settings (settingsFile, blankApplication::getStorageOptions());
        settings.setValue ("filterState", encodeSweepRange (sweepLow, sweepHigh));
        settings.setValue ("windowX", juce::var (0));   // a bare 0 would pick the XmlElement* overload and store ""
        settings.setValue ("windowY", 30);
        settings.setValue ("audioSetup", quorlo::test::jackDeviceSetup (server.getSampleRate()));
        ASSERT_TRUE (settings.save());
    }

    // The pickup stand-in, between the program's output and its input.
    const auto statusFile = home.getChildFile ("filter-status.txt");
    ProgramUnderTest filter (home, { QUORLO_JACK_FILTER_PATH, "pickup", juce::String (filterFrequency),
                                     juce::String (filterQ), statusFile.getFullPathName() });
    ASSERT_TRUE (server.waitForPort ("pickup:in"));

    ProgramUnderTest program (home);
    const auto window = program.waitForWindow ("Quorlo");
    ASSERT_TRUE (window.isNotEmpty()) << program.getLog();
    ASSERT_TRUE (server.waitForPort ("Quorlo:out_1"));
    ASSERT_TRUE (server.connect ("Quorlo:out_1", "pickup:in"));
    ASSERT_TRUE (server.connect ("pickup:out", "Quorlo:in_1"));
    ASSERT_EQ (ProgramUnderTest::getWindowBounds (window).getWidth(), 900);

    screenshot (window, "end-to-end-1-started");

    // Start, and wait until the tone has come back from the top of the range to the bottom
    // twice: a point that the device's dropouts kept from a clean reading on the first pass
    // is left out of the curve then, and measured on the next.
    click (window, startButton);
    EXPECT_TRUE (waitFor ([&] { return readStatus (statusFile, "passes") >= 2; }, 240000))
        << "the sweep did not complete; the tone is at " << readStatus (statusFile, "frequency") << " Hz\n"
        << program.getLog();

    // The live curve rises from the bottom of the range towards the resonance.
    const auto withLiveCurve = screenshot (window, "end-to-end-2-swept");
    ASSERT_TRUE (withLiveCurve.isValid());
    const auto red = findPixels (withLiveCurve, plotArea, juce::Colour (0xffff0000));
    ASSERT_GT (red.size(), 50);

    auto leftmost = red.getFirst(), highest = red.getFirst();

    for (auto p : red)
    {
        if (p.x < leftmost.x) leftmost = p;
        if (p.y < highest.y)  highest = p;
    }

    EXPECT_LT (highest.y, leftmost.y - 20);
    EXPECT_GT (highest.x, leftmost.x + 20);

    // Capture into the first slot: its curve is drawn in the slot's colour.
    click (window, firstSlotCaptureButton);
    juce::Image captured;
    EXPECT_TRUE (waitFor ([&]
    {
        captured = screenshot (window, "end-to-end-3-captured");
        return findPixels (captured, plotArea, juce::Colour (0xff00ffff)).size() > 50;
    }, 10000));

    // Export with Ctrl+E through the file browser. The keys are pressed as on a keyboard, to
    // the window that the clicks above gave the focus, so that the program also sees Ctrl let
    // go before the file name is typed.
    const auto exportFile = home.getChildFile ("pickup.csv");
    ProgramUnderTest::run ({ "xdotool", "key", "ctrl+e" });
    juce::String dialog;
    ASSERT_TRUE (waitFor ([&] { dialog = program.findWindows ("CSV Export")[0]; return dialog.isNotEmpty(); }, 10000));
    screenshot (dialog, "end-to-end-4-export-dialog");

    // The tone is off while the dialog is open.
    EXPECT_TRUE (waitFor ([&] { return readStatus (statusFile, "frequency") == 0.0; }, 10000));
    // The browser opens in the home folder with the keyboard in its file-name box: the name
    // typed at once goes there, and Return chooses it.
    ProgramUnderTest::run ({ "xdotool", "type", "--delay", "50", exportFile.getFileName() });
    screenshot (dialog, "end-to-end-5-export-file-name");
    ProgramUnderTest::run ({ "xdotool", "key", "Return" });
    ASSERT_TRUE (waitFor ([&] { return exportFile.existsAsFile() && program.findWindows ("CSV Export").isEmpty(); }, 10000));

    // ... and on again once it has closed, since it was on before.
    EXPECT_TRUE (waitFor ([&] { return readStatus (statusFile, "frequency") > 0.0; }, 10000));

    // Every exported level of the captured curve against the filter's exact response.
    const auto lines = juce::StringArray::fromLines (exportFile.loadFileAsString().trimEnd());
    ASSERT_GT (lines.size(), 1);
    const auto header = juce::StringArray::fromTokens (lines[0], "\t", {});
    ASSERT_GE (header.size(), 2);
    EXPECT_EQ (header[0], "Frequency, (Hz)");
    const auto slotColumn = header.size() - 1;   // the slot comes after the live curve, if any
    EXPECT_EQ (header[slotColumn], juce::String());

    const quorlo::test::Biquad reference (filterFrequency, filterQ, server.getSampleRate());
    double referenceMagnitude = 0.0, largestDeviation = 0.0, worstFrequency = 0.0;
    int compared = 0;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens (lines[i], "\t", {});
        ASSERT_EQ (cells.size(), header.size()) << lines[i];

        if (cells[slotColumn].isEmpty())
            continue;

        const auto f = cells[0].getDoubleValue();
        const auto db = cells[slotColumn].getDoubleValue();

        if (referenceMagnitude == 0.0)
            referenceMagnitude = reference.magnitudeAt (f);

        const auto expected = 20.0 * std::log10 (reference.magnitudeAt (f) / referenceMagnitude);
        EXPECT_NEAR (db, expected, 0.1) << "at " << f << " Hz";
        if (std::abs (db - expected) > largestDeviation)
        {
            largestDeviation = std::abs (db - expected);
            worstFrequency = f;
        }
        EXPECT_GE (f, sweepLow);
        EXPECT_LE (f, sweepHigh);
        ++compared;
    }

    const auto pointsInRange = quorlo::test::countTablePointsBetween (sweepLow, sweepHigh);
    EXPECT_EQ (compared, pointsInRange);
    std::cout << compared << " exported points, largest deviation from the filter " << largestDeviation
              << " dB at " << worstFrequency << " Hz\n";

    // Quit as the system asks, and the settings keep the sweep range and the window's place.
    EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
    EXPECT_EQ (filter.stop (SIGTERM), 0);

    juce::PropertiesFile settings (settingsFile, blankApplication::getStorageOptions());
    EXPECT_EQ (settings.getIntValue ("windowX"), 0);
    EXPECT_EQ (settings.getIntValue ("windowY"), 30);
    EXPECT_TRUE (settings.getValue ("filterState").isNotEmpty());
    EXPECT_TRUE (settings.containsKey ("audioSetup"));
}
