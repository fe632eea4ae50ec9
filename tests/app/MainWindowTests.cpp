#include "app/MainWindow.h"
#include "settings/StoredSession.h"
#include "support/AudioDeviceChoice.h"
#include "support/FramingWindowManager.h"
#include "support/ProgramUnderTest.h"

#include "engine/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using quorlo::MainWindow;

namespace
{
juce::Array<quorlo::PluginHolder::PluginInOuts> oneInOneOut()
{
    juce::Array<quorlo::PluginHolder::PluginInOuts> channels;
    channels.add ({ 1, 1 });
    return channels;
}

/** The main window as the application builds it, without any audio device. */
struct ShownWindow
{
    explicit ShownWindow (juce::PropertySet* settings)
    {
        window = std::make_unique<MainWindow> ("Quorlo", juce::Colours::darkgrey, settings, juce::String(), oneInOneOut());
        window->setUsingNativeTitleBar (true);
        window->setVisible (true);
    }

    ~ShownWindow()
    {
        window = nullptr;
    }

    MainWindow::MainContentComponent& content() { return *window->getMainContentComponent(); }

    const quorlo::test::NoAudioDevice noAudioDevice;   // first: it outlives the window
    std::unique_ptr<MainWindow> window;
};
} // namespace

TEST (MainWindowShell, ContentAndWindowFitTheEditorExactly)
{
    const quorlo::test::NoAudioDevice noAudioDevice;
    MainWindow window ("Quorlo", juce::Colours::darkgrey, nullptr, juce::String(), oneInOneOut());

    // The frame is settled before the window sizes itself to the editor, so the
    // application's switch to the native title bar changes no size afterwards.
    EXPECT_TRUE (window.isUsingNativeTitleBar());

    auto* editor = window.getMainContentComponent()->getEditor();
    ASSERT_NE (editor, nullptr);
    const auto editorSize = editor->getBounds();

    window.setUsingNativeTitleBar (true);
    window.setVisible (true);

    EXPECT_EQ (editor->getBounds(), editorSize);
    EXPECT_EQ (editorSize.getPosition(), juce::Point<int>());
    EXPECT_EQ (window.getContentComponentBorder(), juce::BorderSize<int>());
    EXPECT_EQ (window.getMainContentComponent()->getBounds(), editorSize);
    EXPECT_EQ (window.getWidth(), editorSize.getWidth());
    EXPECT_EQ (window.getHeight(), editorSize.getHeight());

    // A change of the editor's size is followed by content and window.
    editor->setSize (editorSize.getWidth() + 40, editorSize.getHeight() + 30);
    EXPECT_EQ (window.getWidth(), editorSize.getWidth() + 40);
    EXPECT_EQ (window.getHeight(), editorSize.getHeight() + 30);
}

TEST (MainWindowShell, AudioCommandIsTheOnlyCommandAndEndsTheChain)
{
    ShownWindow shown (nullptr);
    auto& content = shown.content();

    juce::Array<juce::CommandID> commands;
    content.getAllCommands (commands);
    EXPECT_EQ (commands, juce::Array<juce::CommandID> { 6 });
    EXPECT_EQ (content.getNextCommandTarget(), nullptr);

    juce::ApplicationCommandInfo info (6);
    content.getCommandInfo (6, info);
    EXPECT_EQ (info.shortName, "Audio");
    EXPECT_EQ (info.description, "TODO");
    EXPECT_EQ (info.categoryName, "Settings");
    EXPECT_EQ (info.flags, 0);

    juce::ApplicationCommandInfo other (7);
    content.getCommandInfo (7, other);
    EXPECT_TRUE (other.shortName.isEmpty());

    EXPECT_TRUE (content.perform (juce::ApplicationCommandTarget::InvocationInfo (42)));
    EXPECT_EQ (content.getAudioSettingsDialog(), nullptr);

    EXPECT_TRUE (content.perform (juce::ApplicationCommandTarget::InvocationInfo (6)));
    auto* dialog = content.getAudioSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_NE (dynamic_cast<juce::AudioDeviceSelectorComponent*> (dialog->getContentComponent()), nullptr);

    // A second request does not open a second dialog.
    content.perform (juce::ApplicationCommandTarget::InvocationInfo (6));
    EXPECT_EQ (content.getAudioSettingsDialog(), dialog);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
}

TEST (MainWindowShell, TheEditorsAudioCommandReachesTheContentComponent)
{
    ShownWindow shown (nullptr);
    auto* editorCommands = dynamic_cast<juce::ApplicationCommandTarget*> (shown.content().getEditor());
    ASSERT_NE (editorCommands, nullptr);

    juce::Array<juce::CommandID> commands;
    editorCommands->getAllCommands (commands);
    EXPECT_TRUE (commands.contains (6));

    EXPECT_TRUE (editorCommands->perform (juce::ApplicationCommandTarget::InvocationInfo (6)));
    ASSERT_NE (shown.content().getAudioSettingsDialog(), nullptr);
    EXPECT_EQ (shown.content().getAudioSettingsDialog()->getName(), "Audio/MIDI Settings");
}

TEST (MainWindowShell, QuittingWithTheAudioDialogOpenClosesItBeforeTheDeviceManagerGoes)
{
    juce::Component::SafePointer<juce::DialogWindow> dialog;

    {
        ShownWindow shown (nullptr);
        shown.content().showAudioSettings();
        dialog = shown.content().getAudioSettingsDialog();
        ASSERT_NE (dialog.getComponent(), nullptr);
    }

    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // Nothing is left for the message loop to delete later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (MainWindowShell, StoresPositionAndProcessorStateAndStartsThereAgain)
{
    juce::PropertySet settings;

    {
        ShownWindow shown (&settings);

        // Once it is shown and placed, as a user sees it before moving it.
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! shown.window->isWaitingForFrame(); }));
        shown.window->setTopLeftPosition (123, 145);
    }

    EXPECT_EQ (settings.getIntValue ("windowX"), 123);
    EXPECT_EQ (settings.getIntValue ("windowY"), 145);
    EXPECT_TRUE (settings.containsKey ("audioSetup"));

    juce::MemoryBlock state;
    ASSERT_TRUE (quorlo::StoredSession::decodeState (settings.getValue ("filterState"), state));
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (state.getData()), 4), "VC2!");

    ShownWindow again (&settings);
    EXPECT_EQ (again.window->getPosition(), juce::Point<int> (123, 145));
}

TEST (MainWindowShell, AsksToBeShownExactlyWhereItWasLeftAndStaysThereInItsFrame)
{
    quorlo::test::FramingWindowManager windowManager;
    ASSERT_TRUE (windowManager.isRunning());
    juce::PropertySet settings;
    settings.setValue ("windowX", "0");
    settings.setValue ("windowY", 24);   // the frame at the top edge

    ShownWindow shown (&settings);
    auto& window = *shown.window;
    const auto id = (unsigned long) (juce::pointer_sized_uint) window.getWindowHandle();

    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return windowManager.handleRequests() > 0 && windowManager.isShown (id); }));
    EXPECT_TRUE (windowManager.lastAsked().userPosition);
    EXPECT_EQ (windowManager.lastAsked().gravity, 10);   // static: the client area goes there
    EXPECT_EQ (windowManager.lastAsked().standing, juce::Point<int> (0, 24));

    // Nothing asks to move it again before it is framed (JUCE's bounds sent again on its first
    // paint would ask for the frame to go where the client area is to stand).
    quorlo::test::flushMessages();
    windowManager.handleRequests();
    EXPECT_EQ (windowManager.movesBeforeFramed(), 0);

    ASSERT_TRUE (windowManager.frame (id, { 24, 0, 2, 0 }));
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { windowManager.handleRequests(); return ! window.isWaitingForFrame(); }));
    EXPECT_EQ (quorlo::test::ProgramUnderTest::getClientAreaPosition (juce::String (id)), juce::Point<int> (0, 24));
}

TEST (MainWindowShell, TheEditorsSizeRulesGovernTheWindow)
{
    ShownWindow shown (nullptr);
    auto& window = *shown.window;
    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    ASSERT_NE (shown.content().getEditor()->getConstrainer(), nullptr);

    const juce::Rectangle<int> previous (100, 100, 1000, 700), limits (0, 0, 10000, 10000);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> proposed;
        bool top, left, bottom, right;
        juce::Rectangle<int> expected;
    };

    const Case cases[] {
        { "within the limits",            { 100, 100, 1200, 800 },  false, false, true,  true,  { 100, 100, 1200, 800 } },
        { "too small, bottom-right drag", { 100, 100, 800, 600 },   false, false, true,  true,  { 100, 100, 900, 650 } },
        { "too large",                    { 100, 100, 6000, 6000 }, false, false, true,  true,  { 100, 100, 5000, 5000 } },
        { "too small, top-left drag",     { 300, 200, 800, 600 },   true,  true,  false, false, { 200, 150, 900, 650 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bounds = c.proposed;
        constrainer->checkBounds (bounds, previous, limits, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ (bounds, c.expected);
    }

    // Resizing the window itself keeps the editor filling the content exactly.
    window.setBoundsConstrained ({ window.getX(), window.getY(), 700, 500 });
    EXPECT_EQ (window.getWidth(), 900);
    EXPECT_EQ (window.getHeight(), 650);
    window.setBoundsConstrained ({ window.getX(), window.getY(), 1100, 760 });
    EXPECT_EQ (shown.content().getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 1100, 760));
}

TEST (MainWindowShell, ASavedPositionOnNoDisplayStartsAsOnAFirstStart)
{
    juce::Point<int> firstStart;

    {
        ShownWindow shown (nullptr);
        firstStart = shown.window->getPosition();
    }

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    ASSERT_EQ (displays.displays.size(), 1);
    const auto screen = displays.displays.getReference (0);

    struct Case
    {
        const char* name;
        juce::String x, y;
        bool startsAsFirstStart;
    };

    const Case cases[] {
        { "near the end of int",        "2147483600",                      "2147483600", true },
        { "smallest int",               "-2147483648",                     "-2147483648", true },
        { "just off, at the right",     juce::String (screen.totalArea.getRight()),     "100", true },
        { "one pixel on, at the right", juce::String (screen.totalArea.getRight() - 1), "100", false },
        { "not a number",               "left",                            "200", true },
        { "beyond int",                 "99999999999999999999",            "200", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        settings.setValue ("windowX", c.x);
        settings.setValue ("windowY", c.y);

        ShownWindow shown (&settings);
        const auto position = shown.window->getPosition().toString();

        if (c.startsAsFirstStart)
            EXPECT_EQ (position, firstStart.toString());
        else
            EXPECT_EQ (position, juce::Point<int> (screen.userArea.getRight() - shown.window->getWidth(), 100).toString());
    }
}

namespace
{
/** The minimum and maximum size in a window's WM_NORMAL_HINTS, as the window manager reads them. */
struct SizeHints
{
    juce::Point<int> minimum, maximum;

    bool operator== (const SizeHints& other) const { return minimum == other.minimum && maximum == other.maximum; }
};

void PrintTo (const SizeHints& hints, std::ostream* os)
{
    *os << "min " << hints.minimum.toString() << ", max " << hints.maximum.toString();
}

SizeHints readSizeHints (const juce::Component& window)
{
    const auto id = juce::String ((juce::pointer_sized_uint) window.getWindowHandle());
    const auto text = quorlo::test::ProgramUnderTest::run ({ "xprop", "-id", id, "WM_NORMAL_HINTS" });

    const auto sizeAfter = [&text] (const char* label)
    {
        const auto numbers = text.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false);

        if (numbers.isEmpty())
            return juce::Point<int> (-1, -1);

        return juce::Point<int> (numbers.upToFirstOccurrenceOf (" by ", false, false).trim().getIntValue(),
                                 numbers.fromFirstOccurrenceOf (" by ", false, false).trim().getIntValue());
    };

    return { sizeAfter ("minimum size:"), sizeAfter ("maximum size:") };
}

/** Sets a window's _NET_FRAME_EXTENTS ("left, right, top, bottom") as a window manager that
    frames it does. */
void announceFrame (const juce::String& windowId, const char* leftRightTopBottom)
{
    quorlo::test::ProgramUnderTest::run ({ "xprop", "-id", windowId, "-f", "_NET_FRAME_EXTENTS", "32cccc",
                                           "-set", "_NET_FRAME_EXTENTS", leftRightTopBottom });
}

/** Runs the message loop in short slices until the window's hints are the given ones, with a bound. */
SizeHints waitForSizeHints (const juce::Component& window, const SizeHints& expected)
{
    auto hints = readSizeHints (window);

    for (int i = 0; i < 100 && ! (hints == expected); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        hints = readSizeHints (window);
    }

    return hints;
}
} // namespace

TEST (MainWindowShell, SizeHintsGiveTheWindowManagerTheEditorsLimits)
{
    ShownWindow shown (nullptr);
    auto& window = *shown.window;
    const SizeHints editorLimits { { 900, 650 }, { 5000, 5000 } };

    EXPECT_EQ (waitForSizeHints (window, editorLimits), editorLimits);

    // A window manager that frames the window announces the frame; the hints still give the
    // limits of the window inside it, after the next move.
    const auto id = juce::String ((juce::pointer_sized_uint) window.getWindowHandle());
    announceFrame (id, "4, 6, 24, 2");

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    for (int i = 0; i < 100 && ! peer->getFrameSizeIfPresent(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    ASSERT_TRUE (peer->getFrameSizeIfPresent());
    EXPECT_EQ (*peer->getFrameSizeIfPresent(), juce::BorderSize<int> (24, 4, 2, 6));

    window.setTopLeftPosition (window.getX() + 40, window.getY() + 30);
    EXPECT_EQ (waitForSizeHints (window, editorLimits), editorLimits);
}

namespace
{
/** Notes that its window has painted. On its first paint JUCE sends the window's bounds to the
    X server again, which would put back a window moved before it.
*/
struct PaintProbe : juce::Component
{
    void paint (juce::Graphics&) override { painted = true; }
    bool painted = false;
};
} // namespace

TEST (MainWindowShell, AMoveWithoutAWindowManagersFrameOrAfterItIsNeverUndone)
{
    // No window manager runs here (the program-level tests run one): the test announces the
    // frame in _NET_FRAME_EXTENTS as one does, and moves the window as a user would.
    const juce::Point<int> placed (200, 150), usersPlace (240, 180);

    struct Case
    {
        const char* name;
        const char* frame;   // left, right, top, bottom; or none
        bool framed;         // a frame that could have moved the window
    };

    const Case cases[] {
        { "no window manager",          nullptr,       false },
        { "framed where it was placed", "4, 6, 24, 2", true },
        { "a frame of no size",         "0, 0, 0, 0",  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        settings.setValue ("windowX", placed.x);
        settings.setValue ("windowY", placed.y);

        ShownWindow shown (&settings);
        auto& window = *shown.window;
        const auto id = juce::String ((juce::pointer_sized_uint) window.getWindowHandle());
        const auto clientArea = [&id] { return quorlo::test::ProgramUnderTest::getClientAreaPosition (id).value_or (juce::Point<int>()); };

        PaintProbe probe;
        probe.setBounds (0, 0, 1, 1);
        shown.content().getEditor()->addAndMakeVisible (probe);
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return probe.painted && clientArea() == placed; }));

        if (c.frame != nullptr)
        {
            announceFrame (id, c.frame);
            ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return (bool) window.getPeer()->getFrameSizeIfPresent(); }));
        }

        if (c.framed)
            ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! window.isWaitingForFrame(); }));

        quorlo::test::ProgramUnderTest::run ({ "xdotool", "windowmove", id, juce::String (usersPlace.x), juce::String (usersPlace.y) });
        quorlo::test::pumpMessagesUntil ([&] { return window.getPosition() == usersPlace && clientArea() == usersPlace; });
        EXPECT_EQ (window.getPosition().toString(), usersPlace.toString());
        EXPECT_EQ (clientArea().toString(), usersPlace.toString());
    }
}

TEST (MainWindowShell, ProcessorStateIsReadAfterThePlayerStopsAndBeforeTheEditorGoes)
{
    /** Sees the parameter values flushed into the processor's state tree, which happens when
        the state is read, and notes what was still running at that moment.
    */
    struct StateReadProbe : public juce::ValueTree::Listener
    {
        explicit StateReadProbe (quorlo::PluginHolder& h) : holder (h) {}

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            ++reads;
            playerStillHeldProcessor = playerStillHeldProcessor || holder.player.getCurrentProcessor() != nullptr;
            editorWasGone = editorWasGone || holder.processor->getActiveEditor() == nullptr;
        }

        quorlo::PluginHolder& holder;
        int reads = 0;
        bool playerStillHeldProcessor = false, editorWasGone = false;
    };

    juce::PropertySet settings;
    auto shown = std::make_unique<ShownWindow> (&settings);
    auto& holder = *shown->window->getPluginHolder();
    ASSERT_EQ (holder.player.getCurrentProcessor(), holder.processor.get());

    StateReadProbe probe (holder);
    holder.processor->parameters.state.addListener (&probe);

    // A changed value waits in the parameter until the state is read.
    auto* level = holder.processor->parameters.getParameter ("outputLevel");
    level->setValueNotifyingHost (level->getValue() < 0.5f ? 0.9f : 0.1f);
    ASSERT_EQ (probe.reads, 0);

    shown = nullptr;

    EXPECT_GT (probe.reads, 0);
    EXPECT_FALSE (probe.playerStillHeldProcessor);
    EXPECT_FALSE (probe.editorWasGone);
}

TEST (MainWindowShell, AKeyThatReachesTheWindowBeforeTheEditorHasTheFocusIsTheEditors)
{
    // The window manager gives the window the keyboard a moment before the focus passes on to
    // the editor: a key in between reaches the window itself, or nothing inside it.
    struct Case
    {
        const char* what;
        bool windowItselfFocused;
    };

    const Case cases[] { { "the window itself has the focus", true }, { "nothing has the focus", false } };

    const quorlo::test::NoAudioDevice noAudioDevice;
    MainWindow window ("Quorlo", juce::Colours::darkgrey, nullptr, juce::String(), oneInOneOut());
    window.setVisible (true);

    auto* editor = window.getMainContentComponent()->getEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (window.getPeer(), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.windowItselfFocused)
            window.grabKeyboardFocus();
        else
            juce::Component::unfocusAllComponents();

        ASSERT_FALSE (editor->hasKeyboardFocus (true));

        EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key)));
        EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr) << "F10 opens the first menu";
        EXPECT_TRUE (editor->hasKeyboardFocus (true));

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        quorlo::test::flushMessages();   // the menu bar hears that its menu has closed
    }

    // A key that nobody takes is left to the window system, however it went round.
    for (const auto focusOnEditor : { true, false })
    {
        if (focusOnEditor)
            editor->grabKeyboardFocus();
        else
            window.grabKeyboardFocus();

        EXPECT_FALSE (window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F9Key)));
    }
}
