// The built program, run as a user runs it: on the test's X display, with a home folder of
// its own and a private JACK server (or none), ended by the system's quit signals.

#include "app/blankApplication.h"
#include "app/MainWindow.h"
#include "host/PluginHolder.h"
#include "placement/native/XErrorTrap_x11.h"
#include "support/AudioDeviceChoice.h"
#include "support/JackServer.h"
#include "support/PrivateDisplay.h"
#include "support/ProgramUnderTest.h"
#include "support/RealWindowManager.h"
#include "support/ScratchFiles.h"
#include "support/ScreenReading.h"
#include "support/WindowManagerStandIn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using quorlo::MainWindow;
using quorlo::test::NoAudioDevice;
using quorlo::test::ProgramUnderTest;
using quorlo::test::TemporaryHome;
using quorlo::test::WindowManagerStandIn;

namespace
{
std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& file)
{
    return std::make_unique<juce::PropertiesFile> (file, blankApplication::getStorageOptions());
}

/** The XML inside a stored processor state, or null when the state is not well formed. */
std::unique_ptr<juce::XmlElement> decodeProcessorState (const juce::String& text)
{
    juce::MemoryBlock block;

    if (! quorlo::StoredSession::decodeState (text, block) || block.getSize() < 9)
        return nullptr;

    const auto* bytes = static_cast<const char*> (block.getData());

    if (juce::String::fromUTF8 (bytes, 4) != "VC2!")
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0 || (size_t) length + 9 != block.getSize() || bytes[8 + length] != 0)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, length));
}

void expectCompleteSettings (const juce::File& settingsFile)
{
    ASSERT_TRUE (settingsFile.existsAsFile());
    const auto settings = readSettings (settingsFile);

    for (auto* key : { "audioSetup", "filterState", "windowX", "windowY" })
        EXPECT_TRUE (settings->containsKey (key)) << key;

    const auto state = decodeProcessorState (settings->getValue ("filterState"));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "Quorlo");
    EXPECT_EQ (state->getNumChildElements(), 8);

    for (auto* param : state->getChildIterator())
        EXPECT_EQ (param->getTagName(), "PARAM");
}

/** Waits, with a bound, until a window stands at a position; returns where it stands. */
juce::Point<int> waitForPosition (const juce::String& windowId, juce::Point<int> position)
{
    auto current = ProgramUnderTest::getWindowBounds (windowId).getPosition();

    for (int i = 0; i < 100 && current != position; ++i)
    {
        juce::Thread::sleep (20);
        current = ProgramUnderTest::getWindowBounds (windowId).getPosition();
    }

    return current;
}

/** Waits, with a bound, until a window's client area, as the X server has it, stands where the
    condition holds; returns where it stands.
*/
template <typename Condition>
juce::Point<int> waitForClientArea (const juce::String& windowId, Condition&& holds)
{
    const auto read = [&windowId] { return ProgramUnderTest::getClientAreaPosition (windowId).value_or (juce::Point<int> (-1, -1)); };
    auto current = read();

    for (int i = 0; i < 750 && ! holds (current); ++i)
    {
        juce::Thread::sleep (20);
        current = read();
    }

    return current;
}

/** Like waitForClientArea, until the condition has held, the client area standing still, for
    half a second: on a busy machine a window being placed passes through places on the way.
*/
template <typename Condition>
juce::Point<int> waitForSettledClientArea (const juce::String& windowId, Condition&& holds)
{
    const auto read = [&windowId] { return ProgramUnderTest::getClientAreaPosition (windowId).value_or (juce::Point<int> (-1, -1)); };
    auto current = read();
    auto previous = current;
    int heldFor = 0;

    for (int i = 0; i < 1500 && heldFor < 25; ++i)
    {
        heldFor = holds (current) && current == previous ? heldFor + 1 : 0;
        previous = current;
        juce::Thread::sleep (20);
        current = read();
    }

    return current;
}

/** Moves a window (there is no window manager) and waits until it has moved. The program
    places its window itself while it starts, so the move is repeated until it holds.
*/
void moveWindow (const juce::String& windowId, juce::Point<int> position)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        ProgramUnderTest::run ({ "xdotool", "windowmove", windowId, juce::String (position.x), juce::String (position.y) });

        if (waitForPosition (windowId, position) == position)
        {
            juce::Thread::sleep (200);

            if (ProgramUnderTest::getWindowBounds (windowId).getPosition() == position)
                return;
        }
    }
}
} // namespace

TEST (QuorloProgram, ShowsOneWindowStoresItsSettingsOnTermAndStartsThereAgain)
{
    quorlo::test::JackServer server;
    ASSERT_TRUE (server.isRunning()) << server.getStartLog();
    TemporaryHome home;
    ASSERT_TRUE (quorlo::test::storeDeviceSetup (home.folder.getChildFile (".Quorlo/Quorlo.settings"),
                                                 quorlo::test::jackDeviceSetup (server.getSampleRate())));

    {
        ProgramUnderTest program (home.folder);
        const auto windows = program.waitForWindows ("Quorlo");
        ASSERT_FALSE (windows.isEmpty()) << program.getLog();
        EXPECT_EQ (windows.size(), 1);
        const auto window = windows[0];

        // The program opened the JACK server as its audio device.
        EXPECT_TRUE (server.waitForPort ("Quorlo:out_1")) << program.getLog();
        EXPECT_TRUE (server.waitForPort ("Quorlo:in_1"));

        moveWindow (window, { 200, 150 });
        EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
    }

    expectCompleteSettings (home.folder.getChildFile (".Quorlo/Quorlo.settings"));
    const auto settings = readSettings (home.folder.getChildFile (".Quorlo/Quorlo.settings"));
    EXPECT_EQ (settings->getIntValue ("windowX"), 200);
    EXPECT_EQ (settings->getIntValue ("windowY"), 150);
    EXPECT_TRUE (settings->getValue ("audioSetup").contains ("deviceType=\"JACK\"")) << settings->getValue ("audioSetup");

    {
        ProgramUnderTest program (home.folder);
        const auto window = program.waitForWindow ("Quorlo");
        ASSERT_TRUE (window.isNotEmpty()) << program.getLog();
        EXPECT_EQ (waitForPosition (window, { 200, 150 }), juce::Point<int> (200, 150));
        EXPECT_EQ (program.stop (SIGINT), 0) << program.getLog();
    }
}

TEST (QuorloProgram, BothMetersShowTheLevelOnAnAlsaDeviceOfTwoChannels)
{
    // Most interfaces, and the ALSA device that a Linux desktop offers first, open their
    // channels in pairs. Here an ALSA device of ALSA's plugin for JACK on the test's server,
    // each playback channel looped back to its capture channel, while the generator plays.
    const quorlo::test::PrivateDisplay display;
    ASSERT_TRUE (display.isRunning());
    quorlo::test::JackServer server (44100, 256);
    ASSERT_TRUE (server.isRunning()) << server.getStartLog();
    TemporaryHome home;
    const quorlo::test::AlsaJackDevice alsa (home.folder);
    const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
    ASSERT_TRUE (quorlo::test::storeDeviceSetup (file, alsa.deviceSetup (server.getSampleRate())));

    ProgramUnderTest program (home.folder);
    const auto window = program.waitForWindow ("Quorlo");
    ASSERT_TRUE (window.isNotEmpty()) << program.getLog();
    ASSERT_EQ (alsa.loopBack (server), 2) << program.getLog();

    quorlo::test::click (window, { 227, 567 });   // "start generator"

    // Each 10-pixel meter draws one bar: the tone's -15 dB RMS fills three quarters of it, the
    // part below -30 dB in the bar's low colour.
    const juce::Rectangle<int> inputMeter { 17, 405, 10, 216 }, outputMeter { 32, 405, 10, 216 };
    const juce::Colour lowColour (0xff008000);
    int inputBar = 0, outputBar = 0;

    const auto drawn = quorlo::test::waitFor ([&]
    {
        const auto shot = quorlo::test::screenshot (window, "alsa-two-channels-meters");
        inputBar = quorlo::test::findPixels (shot, inputMeter, lowColour).size();
        outputBar = quorlo::test::findPixels (shot, outputMeter, lowColour).size();
        return inputBar > 300 && outputBar > 300;
    }, 10000);

    EXPECT_TRUE (drawn) << "low-colour pixels of the input meter " << inputBar << ", of the output meter " << outputBar
                        << "\n" << program.getLog();

    EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
    EXPECT_TRUE (readSettings (file)->getValue ("audioSetup").contains ("deviceType=\"ALSA\""));
}

namespace
{
/** The outer edges of the window manager's frame around a window (its top-level ancestor, its
    border included), as the X server has them; the window itself where nothing frames it.
*/
juce::Rectangle<int> getFrameBounds (const juce::String& windowId)
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return {};

    auto w = (::Window) windowId.getLargeIntValue();
    juce::Rectangle<int> bounds;

    {
        const quorlo::XErrorTrap trap (x);   // the window may go at any moment

        for (int depth = 0; depth < 64; ++depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (x, w, &root, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                XFree (children);

            if (parent == root)
            {
                int wx = 0, wy = 0;
                unsigned int ww = 0, wh = 0, border = 0, depthBits = 0;

                if (XGetGeometry (x, w, &root, &wx, &wy, &ww, &wh, &border, &depthBits) != 0)
                    bounds = { wx, wy, (int) (ww + 2 * border), (int) (wh + 2 * border) };

                break;
            }

            w = parent;
        }
    }

    XCloseDisplay (x);
    return bounds;
}

const char* nameOf (quorlo::test::RealWindowManager::Kind kind)
{
    return kind == quorlo::test::RealWindowManager::Kind::twm ? "twm, which does not announce its frame"
                                                              : "openbox, which announces its frame";
}
} // namespace

TEST (QuorloProgram, UnderAWindowManagerTheWindowStartsWhereItWasLeft)
{
    using Kind = quorlo::test::RealWindowManager::Kind;

    for (const auto kind : { Kind::openbox, Kind::twm })
    {
        SCOPED_TRACE (nameOf (kind));

        // The window manager takes charge of every window on its display, so it gets one of its own.
        const juce::Rectangle<int> screen (0, 0, 1280, 1024);
        const quorlo::test::PrivateDisplay display (screen.getWidth(), screen.getHeight());
        ASSERT_TRUE (display.isRunning());
        const quorlo::test::RealWindowManager windowManager (kind);
        ASSERT_TRUE (windowManager.isRunning());
        const NoAudioDevice noAudioDevice;
        TemporaryHome home;
        const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");

        // The window manager frames the window and places the frame where the program placed
        // the client area: the client area would land lower and further right by the frame, and
        // the position stored at the quit, the client area's, would creep by the frame at every
        // start.
        std::optional<juce::Point<int>> left;   // where the client area was at the last quit

        struct Start
        {
            const char* name;
            std::optional<juce::Point<int>> userMovesFrameTo;
            bool quitsAtOnce;   // as soon as the window shows, before it stands where it is meant to
        };

        const Start starts[] {
            { "first start, centred", std::nullopt, false },
            { "second start", std::nullopt, false },
            { "third start", std::nullopt, false },
            { "a quit at once", std::nullopt, true },
            { "fourth start", std::nullopt, false },
            { "moved by the user", juce::Point<int> (300, 200), false },
            { "first start after the move", std::nullopt, false },
            { "a quit at once after the move", std::nullopt, true },
            { "second start after the move", std::nullopt, false },
        };

        for (const auto& start : starts)
        {
            SCOPED_TRACE (start.name);
            ProgramUnderTest program (home.folder);
            const auto window = program.waitForWindow ("Quorlo");
            ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

            const auto size = ProgramUnderTest::getWindowBounds (window);
            const auto expected = left.value_or (quorlo::StartPlace::placeWindow (std::nullopt, size.getWidth(), size.getHeight(), {}, screen).getPosition());

            if (! start.quitsAtOnce)
            {
                ASSERT_EQ (waitForClientArea (window, [&] (auto p) { return p == expected; }).toString(), expected.toString());
                EXPECT_TRUE (screen.contains (getFrameBounds (window)));
            }

            left = expected;

            if (const auto to = start.userMovesFrameTo)
            {
                // Moved as a drag moves it: the window manager puts the frame there, the client
                // area inside it. The program leaves it there.
                ProgramUnderTest::run ({ "xdotool", "windowmove", window, juce::String (to->x), juce::String (to->y) });
                const auto moved = waitForClientArea (window, [&] (auto p) { return p != expected; });
                ASSERT_TRUE (moved.x >= to->x && moved.y >= to->y && moved.getDistanceFrom (*to) < 100) << moved.toString();
                left = moved;
            }

            EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
            const auto settings = readSettings (file);
            EXPECT_EQ (juce::Point<int> (settings->getIntValue ("windowX"), settings->getIntValue ("windowY")).toString(), left->toString());
        }
    }
}

TEST (QuorloProgram, OnASmallScreenTheWholeWindowFitsAndStaysWhereItWasLeft)
{
    using Kind = quorlo::test::RealWindowManager::Kind;

    for (const auto kind : { Kind::openbox, Kind::twm })
    {
        for (const auto& screen : { juce::Rectangle<int> (0, 0, 1024, 600), juce::Rectangle<int> (0, 0, 800, 600) })
        {
            SCOPED_TRACE (juce::String (nameOf (kind)) + ", " + juce::String (screen.getWidth()) + " x " + juce::String (screen.getHeight()));
            const quorlo::test::PrivateDisplay display (screen.getWidth(), screen.getHeight());
            ASSERT_TRUE (display.isRunning());
            const quorlo::test::RealWindowManager windowManager (kind);
            ASSERT_TRUE (windowManager.isRunning());
            const NoAudioDevice noAudioDevice;
            TemporaryHome home;
            std::optional<juce::Point<int>> left;

            // A position stored on a larger screen, near its bottom-right corner but on this one.
            {
                const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
                file.getParentDirectory().createDirectory();
                const auto settings = readSettings (file);
                settings->setValue ("windowX", screen.getRight() - 40);
                settings->setValue ("windowY", screen.getBottom() - 40);
                ASSERT_TRUE (settings->saveIfNeeded());
            }

            for (const auto* start : { "first start", "second start", "third start" })
            {
                SCOPED_TRACE (start);
                ProgramUnderTest program (home.folder);
                const auto window = program.waitForWindow ("Quorlo");
                ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

                // The whole window, frame and title bar included, lies on the screen, fitted to it,
                // and the client area stands where the program places it for the frame it has:
                // where it was left, once it has been placed.
                const auto saved = left.value_or (juce::Point<int> (screen.getRight() - 40, screen.getBottom() - 40));
                const auto placed = [&] (juce::Point<int> p)
                {
                    const auto frameBounds = getFrameBounds (window);
                    const auto client = ProgramUnderTest::getWindowBounds (window).withPosition (p);
                    const juce::BorderSize<int> frame (client.getY() - frameBounds.getY(), client.getX() - frameBounds.getX(),
                                                       frameBounds.getBottom() - client.getBottom(), frameBounds.getRight() - client.getRight());
                    const auto fitted = quorlo::StartPlace::fitToUserArea ({ 900, 650 }, { 900, 650 }, frame, screen);

                    return screen.contains (frameBounds) && frameBounds.contains (client) && frameBounds.getY() < client.getY()
                        && juce::Point<int> (client.getWidth(), client.getHeight()) == fitted.size
                        && p == quorlo::StartPlace::placeWindow (saved, client.getWidth(), client.getHeight(), frame, screen).getPosition()
                        && (! left.has_value() || p == *left);
                };

                const auto at = waitForSettledClientArea (window, placed);
                const auto client = ProgramUnderTest::getWindowBounds (window);
                ASSERT_TRUE (placed (at)) << at.toString() << " in a frame " << getFrameBounds (window).toString()
                                          << ", client area " << client.getWidth() << " x " << client.getHeight();
                EXPECT_LT (ProgramUnderTest::getWindowBounds (window).getHeight(), 600);

                left = at;
                EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
                const auto settings = readSettings (program.getSettingsFile());
                EXPECT_EQ (juce::Point<int> (settings->getIntValue ("windowX"), settings->getIntValue ("windowY")).toString(), left->toString());
            }
        }
    }
}

TEST (QuorloProgram, GarbageSettingsStartWithDefaults)
{
    const NoAudioDevice noAudioDevice;

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
    };

    const Case cases[] {
        { "not XML at all", [] (const juce::File& f) { f.replaceWithText ("\x01\x02 garbage <<<>>>"); } },
        { "garbage in every key", [] (const juce::File& f)
          {
              const auto settings = readSettings (f);
              settings->setValue ("audioSetup", "<DEVICESETUP deviceType=");
              settings->setValue ("filterState", "-1.%%%%");
              settings->setValue ("windowX", "left");
              settings->setValue ("windowY", "99999999999999999999");
              settings->saveIfNeeded();
          } },
        { "window position near the end of int", [] (const juce::File& f)
          {
              const auto settings = readSettings (f);
              settings->setValue ("windowX", "2147483600");
              settings->setValue ("windowY", "2147483600");
              settings->saveIfNeeded();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
        file.getParentDirectory().createDirectory();
        c.write (file);

        ProgramUnderTest program (home.folder);
        ASSERT_TRUE (program.waitForWindow ("Quorlo").isNotEmpty()) << program.getLog();
        EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
        expectCompleteSettings (file);
    }
}

TEST (QuorloProgram, StartsAndQuitsCleanlyWithoutAnyAudioDevice)
{
    const NoAudioDevice noAudioDevice;
    TemporaryHome home;

    ProgramUnderTest program (home.folder);
    ASSERT_TRUE (program.waitForWindow ("Quorlo").isNotEmpty()) << program.getLog();
    EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();

    const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
    expectCompleteSettings (file);
    EXPECT_EQ (readSettings (file)->getValue ("audioSetup", "unset"), juce::String());
}

TEST (QuorloProgram, HangUpAndTheCloseButtonQuitInOrder)
{
    const NoAudioDevice noAudioDevice;
    WindowManagerStandIn windowManager;
    ASSERT_TRUE (windowManager.isConnected());

    struct Case
    {
        const char* name;
        std::function<int (ProgramUnderTest&, WindowManagerStandIn&, const juce::String& windowId)> quit;
    };

    const Case cases[] {
        { "the terminal that started it closes", [] (ProgramUnderTest& program, WindowManagerStandIn&, const juce::String&)
          {
              return program.stop (SIGHUP);
          } },
        { "the close button", [] (ProgramUnderTest& program, WindowManagerStandIn& wm, const juce::String& windowId)
          {
              EXPECT_TRUE (wm.requestClose ((unsigned long) windowId.getLargeIntValue()));
              return program.waitForExit();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        ProgramUnderTest program (home.folder);
        const auto window = program.waitForWindow ("Quorlo");
        ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

        EXPECT_EQ (c.quit (program, windowManager, window), 0) << program.getLog();
        expectCompleteSettings (home.folder.getChildFile (".Quorlo/Quorlo.settings"));
    }
}

TEST (QuorloProgram, QuitsCleanlyWhileTheAudioSettingsDialogIsOpen)
{
    const quorlo::test::PrivateDisplay display;   // the menu is driven by pointer and keys
    ASSERT_TRUE (display.isRunning());
    const NoAudioDevice noAudioDevice;
    TemporaryHome home;

    ProgramUnderTest program (home.folder);
    const auto window = program.waitForWindow ("Quorlo");
    ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

    // File > Audio, the second entry of the File menu.
    const auto at = ProgramUnderTest::getWindowBounds (window).getPosition() + juce::Point<int> (24, 12);
    ProgramUnderTest::run ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "1" });
    ASSERT_GE (program.waitForWindows (".*", 5000, 2).size(), 2);   // the menu is open beside the window
    ProgramUnderTest::run ({ "xdotool", "key", "Down", "Down", "Return" });
    ASSERT_TRUE (program.waitForWindow ("Audio/MIDI Settings", 10000).isNotEmpty()) << program.getLog();

    // The system asks the program to end while the dialog is open.
    EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
    expectCompleteSettings (home.folder.getChildFile (".Quorlo/Quorlo.settings"));
}

TEST (QuorloProgram, HostileSettingsFilesNeitherStopTheStartNorTheQuitAndAreKeptAside)
{
    const NoAudioDevice noAudioDevice;

    const auto repeated = [] (const char* s, int times) { return juce::String::repeatedString (s, times); };
    const auto properties = [] (const juce::String& values) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n"; };
    const juce::String goodValues ("<VALUE name=\"windowX\" val=\"300\"/><VALUE name=\"windowY\" val=\"200\"/>"
                                   "<VALUE name=\"audioSetup\" val=\"\"/>");
    // A file the settings name as an external entity; its text must never reach the settings.
    const juce::String secret ("quorlo-secret-4f1c");
    const TemporaryHome secrets ("quorlo-secrets");
    const auto secretFile = secrets.folder.getChildFile ("secret.txt");
    ASSERT_TRUE (secretFile.replaceWithText (secret));

    // The escaped text of a value with a self-referencing entity: the file is fine, the value is not.
    const juce::String escapedEntity ("&lt;!DOCTYPE x [&lt;!ENTITY a &quot;x&amp;a;&quot;&gt;]&gt;&lt;x&gt;&amp;a;&lt;/x&gt;");

    juce::MemoryBlock junk;
    {
        juce::Random random (1234);
        for (int i = 0; i < 4096; ++i)
        {
            const auto byte = (char) random.nextInt (256);
            junk.append (&byte, 1);
        }
    }

    enum class Kind { bytes, pipe, folder };

    struct Case
    {
        const char* name;
        Kind kind;
        juce::MemoryBlock bytes;
        bool refused;
        const char* keptKey;   // a key of the file that must be there after the quit
    };

    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    const auto good = properties (goodValues + "<VALUE name=\"someoneElsesKey\" val=\"kept &amp; sound\"/>");

    const Case cases[] {
        // JUCE expands an entity inside an entity only where the reference stands one
        // character in: this one recurses without end.
        { "self-referencing entity", Kind::bytes,
          text ("<!DOCTYPE PROPERTIES [<!ENTITY a \"x&a;\">]>" + properties ("<VALUE name=\"windowX\" val=\"&a;\"/>")), true, nullptr },
        // JUCE reads the whole file only when its first 8 KB hold the declarations and the root.
        { "a large entity used thousands of times", Kind::bytes,
          text ("<!DOCTYPE PROPERTIES [<!ENTITY a \"" + repeated ("a", 5000) + "\">]>"
                + properties ("<VALUE name=\"windowX\" val=\"" + repeated ("&a;", 100000) + "\"/>")), true, nullptr },
        // A parameter entity brings in a file's words; the first becomes an entity's text.
        { "external entity", Kind::bytes,
          text ("<!DOCTYPE PROPERTIES [ <!ENTITY % s SYSTEM \"" + secretFile.getFullPathName() + "\" > <!ENTITY t %s; >"
                " <!ENTITY % p SYSTEM \"/etc/passwd\" > <!ENTITY q %p; > ]>"
                + properties (goodValues + "<VALUE name=\"note\" val=\"&t; &q;\"/>")), true, nullptr },
        { "nested 30000 deep", Kind::bytes,
          text (properties ("<VALUE name=\"x\">" + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</VALUE>")), true, nullptr },
        { "nested 100000 deep in the audio set-up", Kind::bytes,
          text (properties ("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;" + repeated ("&lt;a&gt;", 100000)
                            + repeated ("&lt;/a&gt;", 100000) + "&lt;/DEVICESETUP&gt;\"/>")), true, nullptr },
        { "an element after text in the audio set-up", Kind::bytes,
          text (properties (goodValues.replace ("<VALUE name=\"audioSetup\" val=\"\"/>", "")
                            + "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\">text"
                              "<MIDIINPUT name=\"n\"><a/></MIDIINPUT></DEVICESETUP></VALUE>")), true, nullptr },
        { "300000 character references", Kind::bytes,
          text (properties ("<VALUE name=\"x\" val=\"" + repeated ("&#9;", 300000) + "\"/>")), true, nullptr },
        // Text that looks like XML stays text, escaped.
        { "escaped XML with an entity in a value", Kind::bytes,
          text (properties (goodValues + "<VALUE name=\"trap\" val=\"" + escapedEntity + "\"/>"
                            + "<VALUE name=\"someoneElsesKey\" val=\"kept\"/>")), false, "trap" },
        { "cut short", Kind::bytes, text (good.substring (0, good.length() - 30)), true, nullptr },
        { "binary junk", Kind::bytes, junk, true, nullptr },
        { "empty", Kind::bytes, {}, true, nullptr },
        { "a named pipe", Kind::pipe, {}, true, nullptr },
        { "a folder", Kind::folder, {}, true, nullptr },
        { "a good file with a key of someone else's", Kind::bytes, text (good), false, "someoneElsesKey" },
    };

    juce::StringArray timings;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
        file.getParentDirectory().createDirectory();
        const auto& bytes = c.bytes;

        if (c.kind == Kind::pipe)
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        else if (c.kind == Kind::folder)
            ASSERT_TRUE (file.getChildFile ("inside").create());
        else
            ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto started = juce::Time::getMillisecondCounterHiRes();
        ProgramUnderTest program (home.folder);

        if (program.waitForWindow ("Quorlo", 10000).isEmpty())
        {
            ADD_FAILURE() << "no window in 10 s\n" << program.getLog();
            continue;
        }

        const auto startMs = juce::Time::getMillisecondCounterHiRes() - started;
        timings.add (juce::String (c.name) + ": " + juce::String (juce::roundToInt (startMs)) + " ms");

        EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();

        struct stat info;

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ADD_FAILURE() << "the settings written are not a regular file";
            continue;
        }

        expectCompleteSettings (file);

        const auto written = file.loadFileAsString();
        EXPECT_FALSE (written.contains (secret));
        EXPECT_FALSE (written.contains ("root:x:0:0"));
        EXPECT_FALSE (written.contains ("<!ENTITY") || written.contains ("<!DOCTYPE"));

        if (c.keptKey != nullptr)
            EXPECT_TRUE (readSettings (file)->containsKey (c.keptKey));

        const auto aside = file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                     "Quorlo.settings.bad-*");
        EXPECT_EQ (aside.size(), c.refused ? 1 : 0);

        if (aside.size() != 1)
            continue;

        if (c.kind == Kind::bytes)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside[0].loadFileAsData (kept));
            EXPECT_TRUE (kept.getSize() == bytes.getSize() && (bytes.isEmpty() || kept == bytes));   // JUCE compares empty blocks through memcmp on null
        }
        else if (c.kind == Kind::folder)
        {
            EXPECT_TRUE (aside[0].getChildFile ("inside").existsAsFile());
        }
    }

    for (auto& t : timings)
        std::cout << "[ start to window ] " << t << std::endl;
}

TEST (QuorloProgram, OnAScreenAtTwiceTheDpiTheWindowIsTwiceAsLargeAndItsTitleBarOnScreen)
{
    using Kind = quorlo::test::RealWindowManager::Kind;

    struct Case
    {
        const char* what;
        Kind windowManager;
        int serverDpi;               // 0: the server's own
        const char* resources;       // the X resource database, as xrdb -merge leaves it
    };

    const Case cases[] {
        { "Xft.dpi: 192 (KDE, Xfce)", Kind::openbox, 0,   "Xft.antialias:\t1\nXft.dpi:\t192\n" },
        { "an X server at 192 dpi",   Kind::twm,     192, nullptr },
    };

    const juce::Rectangle<int> screen (0, 0, 2560, 1440);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ", " + nameOf (c.windowManager));
        const quorlo::test::PrivateDisplay display (screen.getWidth(), screen.getHeight(), c.serverDpi);
        ASSERT_TRUE (display.isRunning());

        const quorlo::test::RealWindowManager windowManager (c.windowManager);
        ASSERT_TRUE (windowManager.isRunning());

        // Set while the window manager is connected: a server that loses its last client resets.
        if (c.resources != nullptr)
        {
            auto* x = XOpenDisplay (nullptr);
            ASSERT_NE (x, nullptr);
            XChangeProperty (x, DefaultRootWindow (x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (c.resources), (int) std::strlen (c.resources));
            XSync (x, False);
            XCloseDisplay (x);
        }
        const NoAudioDevice noAudioDevice;
        TemporaryHome home;
        ProgramUnderTest program (home.folder);
        const auto window = program.waitForWindow ("Quorlo");
        ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

        // 900 x 650 at twice the size, all of it with its frame on the screen, the title bar
        // above the client area.
        juce::Rectangle<int> client, frame;

        quorlo::test::waitFor ([&]
        {
            client = ProgramUnderTest::getWindowBounds (window);
            frame = getFrameBounds (window);
            return client.getWidth() == 1800 && screen.contains (frame) && frame.getY() < client.getY();
        }, 10000);

        EXPECT_NEAR (client.getWidth(), 1800, 10);
        EXPECT_NEAR (client.getHeight(), 1300, 10);
        EXPECT_TRUE (screen.contains (frame)) << frame.toString();
        EXPECT_LT (frame.getY(), client.getY()) << frame.toString() << " around " << client.toString();

        EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
    }
}

TEST (QuorloProgram, TheKeyboardAloneOpensTheMenusAndCtrlQQuitsWithEverythingStored)
{
    const quorlo::test::PrivateDisplay display;
    ASSERT_TRUE (display.isRunning());
    const quorlo::test::RealWindowManager windowManager;
    ASSERT_TRUE (windowManager.isRunning());
    const NoAudioDevice noAudioDevice;
    TemporaryHome home;

    ProgramUnderTest program (home.folder);
    const auto window = program.waitForWindow ("Quorlo");
    ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

    // Keys go to the window that the window manager has made active.
    ASSERT_TRUE (quorlo::test::waitFor ([&] { return ProgramUnderTest::run ({ "xdotool", "getactivewindow" }).trim() == window; }, 10000));

    const auto press = [] (const juce::String& keys) { ProgramUnderTest::run ({ "xdotool", "key", "--delay", "100", keys }); };
    const auto windowsOpen = [&program] (int count)
    {
        return quorlo::test::waitFor ([&] { return program.findWindows (".*").size() == count; }, 5000);
    };

    press ("F10");
    EXPECT_TRUE (windowsOpen (2)) << "F10 opens the File menu beside the window";
    press ("Escape");
    EXPECT_TRUE (windowsOpen (1)) << "Escape closes it";

    press ("alt+h");
    EXPECT_TRUE (windowsOpen (2)) << "Alt+H opens the Help menu";
    press ("Return");
    EXPECT_EQ (program.waitForWindows ("Quorlo", 5000, 2).size(), 2) << "Return chooses About, a box titled Quorlo";
    press ("Return");
    EXPECT_TRUE (windowsOpen (1)) << "Return closes the box";

    // Back in the window, which has the keyboard again: Ctrl+Q quits as the close button does.
    ASSERT_TRUE (quorlo::test::waitFor ([&] { return ProgramUnderTest::run ({ "xdotool", "getactivewindow" }).trim() == window; }, 10000));
    press ("ctrl+q");
    EXPECT_EQ (program.waitForExit(), 0) << program.getLog();
    expectCompleteSettings (home.folder.getChildFile (".Quorlo/Quorlo.settings"));
}

TEST (QuorloProgram, SettingsThatCannotBeStoredAtQuitAreLoggedBesideThem)
{
    const NoAudioDevice noAudioDevice;
    TemporaryHome home;
    const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
    ASSERT_TRUE (quorlo::test::storeDeviceSetup (file, {}));
    const auto before = file.loadFileAsString();

    {
        // A file as large as the settings cannot be written (for the program too, which
        // inherits the limit), but a line of the log can: as on a disk that is nearly full.
        const quorlo::test::ScopedFileSizeLimit nearlyFull (400);
        ProgramUnderTest program (home.folder);
        ASSERT_TRUE (program.waitForWindow ("Quorlo").isNotEmpty()) << program.getLog();
        EXPECT_EQ (program.stop (SIGTERM), 0) << program.getLog();
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    const auto logged = file.getSiblingFile ("Quorlo.log").loadFileAsString();
    // With the writer's reason.
    EXPECT_TRUE (logged.contains ("  The settings were not stored in \"" + file.getFullPathName()
                                  + "\": The file could not be written and was left as it was (File too large).\n")) << logged;
}
