// The file dialogs: typed names, extensions, Escape, one dialog at a time, and what they list.

#include "PluginEditorFixture.h"
#include "window/FileDialog.h"
#include "window/FolderView.h"

#include <vector>

using quorlo::test::EditorTest;
using quorlo::test::AlertRecorder;
using quorlo::test::closeAlerts;

//==============================================================================
// Through the editor, as the user works them.

TEST_F (EditorTest, EveryFileDialogTakesTheTypedNameAndReturnConfirmsIt)
{
    // The fixture's folder path is made a directory, so that each browser can be rooted in it.
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto a = access();
    captureNamedCurve();   // the name is proposed as the file name, selected, so typing replaces it

    struct Case { const char* title; std::function<void()> open; juce::String typed; };
    // Each case opens its dialog the way the user's action does: a slot's save or load, or the
    // editor's command. The dialog's name is checked to make sure the right one opened.
    const Case cases[] = {
        { "Save As",    [&] { a.slot (0).onSave(); }, "take2.quorlo" },
        { "Load Plot",  [&] { a.slot (1).onLoad(); }, "take2.quorlo" },
        { "CSV Export", [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); }, "take2.csv" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.open();
        auto* dialog = findModal<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (dialog->getName(), c.title);
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        // Rooted in the test folder, so that confirming writes or reads there and not in the
        // folder the dialog first showed.
        browser->setRoot (folder.getFile());

        // The focus is in the file-name box once the window has it ...
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
        {
            if (! dialog->isActiveWindow())
                dialog->toFront (true);

            return dialog->hasKeyboardFocus (true);
        }, 10000));

        // The focused component must be the file-name text box, directly inside the browser.
        auto* nameBox = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (nameBox, nullptr);
        EXPECT_EQ (nameBox->getParentComponent(), browser);

        // ... and again when the window is given the focus afresh, as a window manager gives
        // it to a window that was mapped without it.
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        // Dropping all focus and then reporting a focus gain to the peer checks that the dialog
        // itself puts the focus back into the name box.
        juce::Component::unfocusAllComponents();
        peer->handleFocusGain();
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nameBox);

        // Typed through the window, the keys reach whatever has the focus.
        for (auto ch : c.typed)
            peer->handleKeyPress (juce::KeyPress ((int) ch, 0, ch));

        // The proposed name was selected, so typing replaced it whole and the box holds only what
        // was typed.
        EXPECT_EQ (nameBox->getText(), c.typed);

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        // The dialog must close before the next case opens another.
        ASSERT_TRUE (waitForDialogToClose());
    }

    // Saved under the typed name, loaded from it into the second slot, and exported.
    EXPECT_TRUE (folder.getFile().getChildFile ("take2.quorlo").existsAsFile());
    EXPECT_FALSE (a.slot (1).isEmpty);
    EXPECT_EQ (a.slot (1).name, "neck pickup");
    EXPECT_TRUE (folder.getFile().getChildFile ("take2.csv").loadFileAsString()
                   .startsWith ("Frequency, (Hz)\tDUT\tneck pickup\tneck pickup\r\n"));
}

TEST_F (EditorTest, ANameTypedWithoutAnExtensionIsWrittenAndAskedAboutWithTheDialogsOwn)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto a = access();
    captureNamedCurve();

    const auto inFolder = [this] (const char* name) { return folder.getFile().getChildFile (name); };
    // The existing pickupB.quorlo makes its case ask before overwriting; sub is the folder of the
    // last case.
    ASSERT_TRUE (inFolder ("pickupB.quorlo").replaceWithText ("old"));
    ASSERT_TRUE (inFolder ("sub").createDirectory());

    const std::function<void()> save = [&] { a.slot (0).onSave(); };
    const std::function<void()> exportCurves = [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); };

    struct Case
    {
        const char* typed;
        // Refers to one of the two functions above, which outlive the array.
        const std::function<void()>& open;
        const char* written;
        bool asked;   // whether the written file existed, so that the dialog asks first
        const char* startsWith;
        bool bySaveButton = false;
    };

    const Case cases[] = {
        { "pickupA",   save,         "pickupA.quorlo",   false, "<?xml" },
        { "pickupB",   save,         "pickupB.quorlo",   true,  "<?xml" },
        { "pickup.v2", save,         "pickup.v2.quorlo", false, "<?xml" },
        { "run1",      exportCurves, "run1.csv",         false, "Frequency, (Hz)" },
        { "run1",      exportCurves, "run1.csv",         true,  "Frequency, (Hz)" },   // there now
        { "run1.txt",  exportCurves, "run1.txt",         false, "Frequency, (Hz)" },
        // In the folder typed with it (Return there first opens that folder, as JUCE's browser does).
        { "sub/pickupC", save,       "sub/pickupC.quorlo", false, "<?xml", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + " -> " + c.written);
        // Collects the alerts shown during this case only, so each case starts with none.
        AlertRecorder recorder;
        c.open();
        auto* dialog = findModal<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        browser->setRoot (folder.getFile());
        // The name goes into the file-name box directly, not key by key.
        browser->setFileName (c.typed);

        // Confirmed with Return, as the other ways to confirm (the button, a double click) do.
        if (c.bySaveButton)
        {
            // The confirm button is the one whose text is the browser's action verb.
            auto* saveButton = findChild<juce::TextButton> (*dialog, [verb = browser->getActionVerb()] (juce::TextButton& b)
            {
                return b.getButtonText() == verb;
            });
            ASSERT_NE (saveButton, nullptr);
            saveButton->triggerClick();
        }
        else
        {
            dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        }

        // Flushing lets the overwrite question, if any, appear before it is checked.
        quorlo::test::flushMessages();

        if (c.asked)
        {
            auto* question = findModal<juce::AlertWindow>();
            ASSERT_NE (question, nullptr);
            ASSERT_EQ (recorder.alerts.size(), 1u);
            // The question names the file by its full path with the extension added, followed by a
            // line break.
            EXPECT_TRUE (recorder.alerts[0].message.contains (inFolder (c.written).getFullPathName() + "\n"))
                << recorder.alerts[0].message;
            question->exitModalState (1);   // overwrite
        }
        else
        {
            EXPECT_TRUE (recorder.alerts.empty());
        }

        ASSERT_TRUE (waitForDialogToClose());
        // Any alert still open is closed so that it cannot affect the next case.
        closeAlerts();
        // The written file has the expected format: XML for a saved plot, the CSV header for an
        // export.
        EXPECT_TRUE (inFolder (c.written).loadFileAsString().startsWith (c.startsWith));

        // When an extension was added, no file exists under the bare typed name.
        if (juce::String (c.written) != c.typed)
            EXPECT_FALSE (inFolder (c.typed).exists());
    }
}

TEST_F (EditorTest, EscapeCancelsEveryFileDialogWhereverItsFocusIsAndReturnStillCompletesIt)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    auto a = access();
    captureNamedCurve();

    const auto saved = folder.getFile().getChildFile ("take2.quorlo");
    const auto exported = folder.getFile().getChildFile ("take2.csv");
    const auto loadable = folder.getFile().getChildFile ("take1.quorlo");
    // A plot is saved first as take1.quorlo, so the Load Plot dialog has a file to load.
    a.slot (0).onSave();
    ASSERT_TRUE (chooseInOpenDialog (loadable));
    ASSERT_TRUE (waitForDialogToClose());
    ASSERT_TRUE (loadable.existsAsFile());

    struct Dialog
    {
        const char* title;
        std::function<void()> open;
        juce::String name;                // typed, or in the file-name box when Escape is pressed
        std::function<bool()> completed;  // what confirming with that name does
    };

    const Dialog dialogs[] = {
        { "Save As",    [&] { a.slot (0).onSave(); }, saved.getFileName(), [&] { return saved.existsAsFile(); } },
        { "Load Plot",  [&] { a.slot (1).onLoad(); }, loadable.getFileName(), [&] { return ! a.slot (1).isEmpty; } },
        { "CSV Export", [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); },
          exported.getFileName(), [&] { return exported.existsAsFile(); } },
    };

    using FindFocus = std::function<juce::Component* (juce::FileBrowserComponent&)>;
    // Finds the first text box directly inside the browser, which is the file-name box.
    const FindFocus nameBox = [] (juce::FileBrowserComponent& browser) -> juce::Component*
    {
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                return box;

        return nullptr;
    };

    struct Press
    {
        const char* name;
        FindFocus focus;
        const char* key;
        bool completes;
    };

    // Return comes last for each dialog: it leaves its file or its loaded slot behind.
    const Press presses[] = {
        { "Escape in the file-name box", nameBox, "Escape", false },
        { "Escape in the file list", [] (juce::FileBrowserComponent& b)
          {
              // The first visible list box, so that any hidden one is skipped.
              return findChild<juce::ListBox> (b, [] (juce::ListBox& list) { return list.isVisible(); });
          }, "Escape", false },
        { "Escape in the folder box", [] (juce::FileBrowserComponent& b) { return findChild<juce::ComboBox> (b); }, "Escape", false },
        { "Escape while typing a folder", [] (juce::FileBrowserComponent& b) -> juce::Component*
          {
              auto* folderBox = findChild<juce::ComboBox> (b);
              // Opening the folder box's editor creates a text box inside it, which then takes the
              // focus as when the user types a folder path.
              folderBox->showEditor();
              return findChild<juce::TextEditor> (*folderBox);
          }, "Escape", false },
        { "Escape on the folder-up button", [] (juce::FileBrowserComponent& b) { return findChild<juce::DrawableButton> (b); }, "Escape", false },
        { "Return after the typed name", nameBox, "Return", true },
    };

    for (const auto& d : dialogs)
    {
        for (const auto& p : presses)
        {
            SCOPED_TRACE (juce::String (d.title) + ": " + p.name);
            d.open();
            auto* dialog = findModal<juce::FileChooserDialogBox>();
            ASSERT_NE (dialog, nullptr);
            ASSERT_EQ (dialog->getName(), d.title);
            auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
            ASSERT_NE (browser, nullptr);
            browser->setRoot (folder.getFile());

            auto* target = p.focus (*browser);
            ASSERT_NE (target, nullptr);

            // The keys go to the window that has the X server's input focus, as a user's do.
            ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
            {
                if (! dialog->isActiveWindow())
                    dialog->toFront (true);

                // The target grabs the focus again on each try until it holds it and the peer is
                // focused, for up to ten seconds.
                if (! target->hasKeyboardFocus (true))
                    target->grabKeyboardFocus();

                return dialog->getPeer()->isFocused() && target->hasKeyboardFocus (true);
            }, 10000));

            // For Return, the name is typed as real key events with a delay of 20 between keys.
            // For Escape, it is placed in the box, so that a confirmation would have a name to use
            // and completed() tells a cancel from a confirmation.
            if (p.completes)
                pressKeys ({ "type", "--delay", "20", d.name });
            else
                browser->setFileName (d.name);   // what confirming would choose

            pressKeys ({ "key", p.key });
            EXPECT_TRUE (waitForDialogToClose());
            // Every press closes the dialog, but only Return leaves its file or its loaded slot
            // behind.
            EXPECT_EQ (d.completed(), p.completes);

            // A dialog still open is dismissed, so that the next press starts with none.
            if (editor->isFileDialogOpen())
                dialog->exitModalState (0);

            ASSERT_TRUE (waitForDialogToClose());
        }
    }
}

//==============================================================================
// On their own, as the editor asks them for a file.
namespace
{
    struct FileDialogTest : testing::Test
    {
        void SetUp() override
        {
            quorlo::test::ignoreXErrors();
            ASSERT_TRUE (folder.getFile().createDirectory());
        }

        void TearDown() override
        {
            // Dismisses each modal component left open, the top one first, and then runs pending
            // messages so that their callbacks finish before the next test.
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);

            quorlo::test::flushMessages();
        }

        /** A callback that notes each file it is given. */
        quorlo::FileDialog::Callback note()
        {
            // Appends each file passed to the callback, so the order and number of calls can be
            // checked.
            return [this] (const juce::File& f) { given.push_back (f); };
        }

        static juce::FileChooserDialogBox* openDialog()
        {
            return EditorTest::findModal<juce::FileChooserDialogBox>();
        }

        juce::TemporaryFile folder;
        std::vector<juce::File> given;
    };
}

TEST_F (FileDialogTest, OneAtATimeEachCallingBackOnceWithTheChoiceOrAnEmptyFile)
{
    const auto plot = folder.getFile().getChildFile ("take1.quorlo");
    ASSERT_TRUE (plot.replaceWithText ("x"));
    quorlo::FileDialog dialogs;
    EXPECT_FALSE (dialogs.isOpen());

    // wasOk means the dialog opened; the chosen file arrives later, through the callback.
    ASSERT_TRUE (dialogs.askForFileToLoad ("Load Plot", folder.getFile(), ".quorlo", note()).wasOk());
    EXPECT_TRUE (dialogs.isOpen());
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Load Plot");

    // A second dialog is refused while the first is open, and never calls back.
    int refusedCalls = 0;
    // The refused request returns this error, and the first dialog stays the one shown.
    EXPECT_EQ (dialogs.askForFileToSave ("Save As", folder.getFile(), ".quorlo", [&] (const juce::File&) { ++refusedCalls; }).getErrorMessage(),
               "Another file dialog is open.");
    EXPECT_EQ (openDialog(), dialog);

    ASSERT_TRUE (EditorTest::chooseInOpenDialog (plot));
    // Waits for the dialog to close, then flushes messages so that the callback has run before
    // given is checked.
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! dialogs.isOpen(); }));
    quorlo::test::flushMessages();
    EXPECT_EQ (given, std::vector<juce::File> { plot });

    // Cancelled: an empty file.
    ASSERT_TRUE (dialogs.askForFileToSave ("CSV Export", folder.getFile(), ".csv", note()).wasOk());
    ASSERT_NE (openDialog(), nullptr);
    openDialog()->exitModalState (0);
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! dialogs.isOpen(); }));
    quorlo::test::flushMessages();
    // A cancel calls back with a default File, whose path is empty.
    EXPECT_EQ (given, (std::vector<juce::File> { plot, juce::File() }));
    // The refused request's callback was never called.
    EXPECT_EQ (refusedCalls, 0);
}

TEST_F (FileDialogTest, ListsTheFoldersAndTheFilesWithItsExtension)
{
    for (auto* name : { "take1.quorlo", "take2.csv", "notes.txt" })
        ASSERT_TRUE (folder.getFile().getChildFile (name).replaceWithText ("x"));

    ASSERT_TRUE (folder.getFile().getChildFile ("sub").createDirectory());

    struct Case { bool save; const char* extension; std::vector<juce::String> listed; };
    // Folders are listed whatever the extension, and files only when they have the dialog's
    // extension, so notes.txt never appears. Folders come before files.
    const Case cases[] = {
        { false, ".quorlo", { "sub", "take1.quorlo" } },
        { true,  ".quorlo", { "sub", "take1.quorlo" } },
        { true,  ".csv",    { "sub", "take2.csv" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.save ? "save " : "load ") + c.extension);
        quorlo::FileDialog dialogs;
        const auto opened = c.save ? dialogs.askForFileToSave ("Save", folder.getFile(), c.extension, note())
                                   : dialogs.askForFileToLoad ("Load", folder.getFile(), c.extension, note());
        ASSERT_TRUE (opened.wasOk());
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        auto* view = EditorTest::findChild<quorlo::FolderView> (*dialog);
        ASSERT_NE (view, nullptr);
        // The listing fills in over time; the entries are only compared once isReading turns
        // false.
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! view->isReading(); }));

        std::vector<juce::String> listed;

        for (const auto& entry : view->getEntries())
            listed.push_back (entry.name);

        EXPECT_EQ (listed, c.listed);
        dialog->exitModalState (0);
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! dialogs.isOpen(); }));
    }
}

TEST_F (FileDialogTest, ClosedOrDeletedWithItsDialogOpenItCallsNothing)
{
    // Both ways of ending a FileDialog while its dialog is open: calling close(), and destroying
    // it.
    for (const bool deleted : { false, true })
    {
        SCOPED_TRACE (deleted ? "deleted" : "closed");
        auto dialogs = std::make_unique<quorlo::FileDialog>();
        // Given a file as the starting point, where the other tests give a folder.
        ASSERT_TRUE (dialogs->askForFileToSave ("Save As", folder.getFile().getChildFile ("take1.quorlo"), ".quorlo", note()).wasOk());
        ASSERT_NE (openDialog(), nullptr);

        if (deleted)
        {
            dialogs.reset();
        }
        else
        {
            dialogs->close();
            EXPECT_FALSE (dialogs->isOpen());
        }

        quorlo::test::flushMessages();
        // Either way, no modal component is left and the callback was never called.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_TRUE (given.empty());

        // Closed, it opens the next dialog asked for.
        if (! deleted)
        {
            // After close(), the same object accepts a new request.
            EXPECT_TRUE (dialogs->askForFileToLoad ("Load Plot", folder.getFile(), ".quorlo", note()).wasOk());
            EXPECT_NE (openDialog(), nullptr);
            // Destroying it with this second dialog open calls nothing either.
            dialogs.reset();
            quorlo::test::flushMessages();
            EXPECT_TRUE (given.empty());
        }
    }
}
