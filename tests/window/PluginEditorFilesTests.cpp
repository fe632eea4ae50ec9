// Saving, loading and exporting through the editor, and what it tells the user when that fails.

#include "PluginEditorFixture.h"
#include "PlotFileTestSupport.h"
#include "support/ScopedProgramLog.h"
#include "support/ScratchFiles.h"
#include "window/PlotFile.h"

#include <optional>
#include <sys/stat.h>

using quorlo::test::EditorTest;
using quorlo::test::AlertRecorder;
using quorlo::test::closeAlerts;

TEST_F (EditorTest, SaveAndLoadAPlotFileThroughTheSlots)
{
    // The fixture's folder is only a temporary path at first, so it has to be created as a
    // directory before files can be written into it.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("pickup.quorlo");
    auto a = access();
    measureLiveCurve();
    // Pressing the main button on an empty slot captures the live curve into it, which gives the
    // save a filled slot to work from.
    a.slot (0).onMainButton();
    a.slot (0).name = "neck pickup";

    a.slot (0).onSave();
    EXPECT_TRUE (editor->isFileDialogOpen());
    // chooseInOpenDialog points the browser at the file's folder, enters the name and closes the
    // dialog with result 1, the same as confirming.
    ASSERT_TRUE (chooseInOpenDialog (file));
    ASSERT_TRUE (waitForDialogToClose());
    ASSERT_TRUE (file.existsAsFile());

    // Load it into a hidden, filled slot: it is replaced, shown, and gets a key of its own.
    a.slot (3).onMainButton();   // capture into the yellow slot
    a.slot (3).onMainButton();   // hide it
    a.slot (0).onMainButton();   // and the cyan one, so only the loaded curve is drawn
    clearLiveCurve();
    ASSERT_TRUE (a.slot (3).isHidden);
    // The key is kept so the test can check that a load gives the slot a new key instead of
    // reusing this one.
    const auto oldKey = a.slot (3).key;

    a.slot (3).onLoad();
    ASSERT_TRUE (chooseInOpenDialog (file));
    ASSERT_TRUE (waitForDialogToClose());

    // This is a reference, so the checks further down read the slot as it is after each later
    // load.
    const auto& loaded = a.slot (3);
    EXPECT_FALSE (loaded.isEmpty);
    EXPECT_FALSE (loaded.isHidden);
    EXPECT_EQ (loaded.name, "neck pickup");
    EXPECT_NE (loaded.key, oldKey);
    EXPECT_NE (loaded.key, a.slot (0).key);
    // The four points are the ones measureLiveCurve wrote before the save, so they have survived
    // the file round trip, the 0.6 rms second point included.
    EXPECT_EQ (loaded.table->points.size(), 4);
    EXPECT_EQ (loaded.table->points[1].rms, 0.6f);
    // Slot 0 is hidden and the live curve is cleared, so this yellow can only come from the loaded
    // slot 3, which shows it is no longer hidden.
    EXPECT_TRUE (plotShowsColour (juce::Colour (0xffffff00)));

    // A file that cannot be read leaves the slot as it was.
    const auto broken = folder.getFile().getChildFile ("broken.quorlo");
    // The XML is cut off, so the load fails to parse it.
    broken.replaceWithText ("<plot><data>");
    const auto keyBefore = loaded.key;
    a.slot (3).onLoad();
    ASSERT_TRUE (chooseInOpenDialog (broken));
    ASSERT_TRUE (waitForDialogToClose());
    EXPECT_EQ (a.slot (3).key, keyBefore);
    EXPECT_EQ (a.slot (3).name, "neck pickup");
}

TEST_F (EditorTest, SaveOnAnEmptySlotDoesNothing)
{
    // Slot 2 was never filled, and saving an empty slot opens no dialog.
    access().slot (2).onSave();
    EXPECT_FALSE (editor->isFileDialogOpen());
}

TEST_F (EditorTest, ARefusedPlotFileSaysWhyAndLeavesTheSlot)
{
    const auto folderFile = folder.getFile();
    ASSERT_TRUE (folderFile.createDirectory());
    const auto notAPlot = folderFile.getChildFile ("notes.quorlo");
    ASSERT_TRUE (notAPlot.replaceWithText ("<plot><data>"));
    const auto empty = folderFile.getChildFile ("empty.quorlo");
    ASSERT_TRUE (empty.create());
    const auto pipe = folderFile.getChildFile ("pipe.quorlo");
    // mkfifo makes a named pipe with owner read and write permissions and returns 0 when it
    // succeeds.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = folderFile.getChildFile ("big.quorlo");
    // The block is zero-filled and one byte longer than PlotFile::maxFileSize, so its size alone
    // exceeds the cap.
    const juce::MemoryBlock bigBytes ((size_t) quorlo::PlotFile::maxFileSize + 1, true);
    ASSERT_TRUE (big.replaceWithData (bigBytes.getData(), bigBytes.getSize()));
    const auto link = folderFile.getChildFile ("moved.quorlo");
    // This creates moved.quorlo as a link to gone.quorlo, which is never created, so the link
    // points at nothing.
    ASSERT_TRUE (folderFile.getChildFile ("gone.quorlo").createSymbolicLink (link, true));

    auto a = access();
    measureLiveCurve();
    a.slot (2).onMainButton();
    a.slot (2).name = "kept";
    const auto key = a.slot (2).key;
    const auto* table = a.slot (2).table.get();

    // named cases confirm through chooseInOpenDialog, which closes the dialog with result 1; the
    // other two cases go through the browser's own action button or a double click in its list.
    enum class How { named, openPressed, doubleClicked };
    struct Case { const char* what; juce::File chosen; How how; const char* reason; };
    const Case cases[] = {
        { "a folder",                          folderFile, How::named,         "It is a folder, not a plot file." },
        { "not a plot file",                   notAPlot,   How::named,         "It is not a plot file, or it is damaged." },
        { "an empty file",                     empty,      How::named,         "It is empty." },
        { "a pipe",                            pipe,       How::named,         "It is not an ordinary file (it may be a pipe or a device), so it is not a plot file." },
        { "a file over the size cap",          big,        How::named,         "It is larger than the 4 MiB that a plot file can be." },
        { "a link to nothing, Open pressed",   link,       How::openPressed,   "The file does not exist." },
        { "a link to nothing, double clicked", link,       How::doubleClicked, "The file does not exist." },
    };

    for (const auto& c : cases)
    {
        // A fresh recorder for each case means alerts are counted per case, and the trace labels
        // any failure with the case's description.
        SCOPED_TRACE (c.what);
        AlertRecorder recorder;
        a.slot (2).onLoad();

        if (c.how == How::named)
            ASSERT_TRUE (chooseInOpenDialog (c.chosen));
        else
            ASSERT_TRUE (confirmInOpenDialog (c.chosen, c.how == How::doubleClicked));

        ASSERT_TRUE (waitForDialogToClose());
        // The alert appears through posted messages, so they are flushed before the alerts are
        // counted.
        quorlo::test::flushMessages();

        // Exactly one alert is expected: a second alert, or none at all, is a failure.
        ASSERT_EQ (recorder.alerts.size(), 1u);
        EXPECT_EQ (recorder.alerts[0].title, "Could not load");
        // The message is the full path, a blank line, and then the reason for that case.
        EXPECT_EQ (recorder.alerts[0].message, c.chosen.getFullPathName() + "\n\n" + c.reason);
        EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);

        EXPECT_EQ (a.slot (2).key, key);
        EXPECT_EQ (a.slot (2).name, "kept");
        // Comparing pointers shows the slot still holds the same table object, not a copy or a
        // replacement.
        EXPECT_EQ (a.slot (2).table.get(), table);
        EXPECT_FALSE (a.slot (2).isHidden);
        // The alert is closed here so that findModal in the next case finds the file dialog rather
        // than this box.
        closeAlerts();
    }

    // Cancelled with a link to nothing named: nothing happens.
    AlertRecorder recorder;
    a.slot (2).onLoad();
    auto* dialog = findModal<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName (link.getFileName());
    // Leaving with result 0 cancels the dialog, so the named link is never checked and no alert is
    // raised.
    dialog->exitModalState (0);
    ASSERT_TRUE (waitForDialogToClose());
    quorlo::test::flushMessages();
    EXPECT_TRUE (recorder.alerts.empty());
}

TEST_F (EditorTest, ExportWritesTheLiveCurveAndFilledSlots)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("curves.csv");
    auto a = access();
    measureLiveCurve();
    a.slot (1).onMainButton();
    a.slot (1).onMainButton();   // hidden slots are exported too
    a.slot (1).name = "bridge";
    measureLiveCurve();
    a.generator().setToggleState (true, juce::sendNotificationSync);

    // Command 5 is performed directly, with no key press involved.
    juce::ApplicationCommandTarget::InvocationInfo info (5);
    editor->perform (info);
    ASSERT_TRUE (chooseInOpenDialog (file));
    ASSERT_TRUE (waitForDialogToClose());
    // The generator was switched on before the dialog opened, and it is on again once the dialog
    // has closed.
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());

    auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_EQ (lines[0], "Frequency, (Hz)\tDUT\tbridge");
    EXPECT_EQ (lines[1], "100.00\t0.0000\t0.0000");
    // measureLiveCurve was run twice with the same four frequencies, and hiding slot 1 does not
    // leave it out of the export.
    EXPECT_EQ (lines.size(), 5);   // the header and four frequencies
}

TEST_F (EditorTest, ExportTurnsTheGeneratorOffWhileItsDialogIsOpen)
{
    auto a = access();
    a.generator().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE ((bool) processor.generatorOn.getValue());

    // Ctrl+E through the editor's key mappings.
    EXPECT_TRUE (access().commands().getKeyMappings()->keyPressed (juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 0), editor.get()));
    EXPECT_TRUE (editor->isFileDialogOpen());
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());
    EXPECT_EQ (a.generator().getButtonText(), "start generator");

    auto* dialog = findModal<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "CSV Export");

    // A second export while the dialog is open does nothing and leaves the generator to the first.
    juce::ApplicationCommandTarget::InvocationInfo again (5);
    editor->perform (again);
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());

    dialog->exitModalState (0);   // Cancel
    // Cancelling finishes through the message loop, so messages are pumped until the editor
    // reports that no file dialog is open.
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! editor->isFileDialogOpen(); }));
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());
    EXPECT_EQ (a.generator().getButtonText(), "stop generator");
}

TEST_F (EditorTest, ExportLeavesAnOffGeneratorOff)
{
    juce::ApplicationCommandTarget::InvocationInfo info (5);
    EXPECT_TRUE (editor->perform (info));
    auto* dialog = findModal<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    dialog->exitModalState (0);
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! editor->isFileDialogOpen(); }));
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());
}

TEST_F (EditorTest, AFailedSaveOrExportSaysSoAndLeavesTheFileAndTheGenerator)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto chosenFolder = folder.getFile().getChildFile ("chosen folder");
    ASSERT_TRUE (chosenFolder.createDirectory());
    const auto kept = folder.getFile().getChildFile ("kept");
    // 86 copies of a three-byte sequence come to the 258 bytes that the expected reason names,
    // which is over the 255-byte cap.
    const auto tooLong = folder.getFile().getChildFile (juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\xbc\xa2"), 86));
    const auto tooLongReason = "Its name is too long: a file name can take at most 255 bytes, and this one takes 258. Nothing was written.";

    auto a = access();
    measureLiveCurve();
    a.slot (0).onMainButton();
    a.slot (0).name = "neck";
    a.generator().setToggleState (true, juce::sendNotificationSync);

    // The callbacks are named objects because Case holds references to them, not copies.
    const std::function<void()> save = [&] { a.slot (0).onSave(); };
    const std::function<void()> exportCurves = [&] { juce::ApplicationCommandTarget::InvocationInfo info (5); editor->perform (info); };
    const std::function<void()> nothing = [] {};

    struct Case
    {
        const char* what;
        const std::function<void()>& open;
        juce::File target;
        // Each case that sets a limit names 8.
        rlim_t sizeLimit;                        // 0: none
        const std::function<void()>& meanwhile;  // while the dialog is open
        const char* title;                       // nullptr: no alert
        const char* reason;
    };

    const Case cases[] = {
        { "a save that works",    save,         kept,         0, nothing, nullptr, "" },
        { "save to a folder",     save,         chosenFolder, 0, nothing, "Could not save",
          "It is a folder, not a file." },
        { "save on a full disk",  save,         kept,         8, nothing, "Could not save",
          "The file could not be written and was left as it was (File too large)." },
        { "export to a folder",   exportCurves, chosenFolder, 0, nothing, "Could not export",
          "It is a folder, not a file." },
        { "export on a full disk", exportCurves, kept,        8, nothing, "Could not export",
          "The file could not be written and was left as it was (File too large)." },
        { "save of a slot refilled meanwhile", save, kept,    0, [&] { a.slot (0).onClear(); a.slot (0).onMainButton(); },
          "Could not save", "The slot no longer holds the curve it held when the dialog opened." },
        { "save under a name too long", save, tooLong,        0, nothing, "Could not save", tooLongReason },
        { "export under a name too long", exportCurves, tooLong, 0, nothing, "Could not export", tooLongReason },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AlertRecorder recorder;
        // kept is reset to "old" before every case so that a failed write can be seen to have left
        // it untouched.
        ASSERT_TRUE (kept.replaceWithText ("old"));

        c.open();
        // meanwhile runs after the dialog has opened and before it is confirmed; in the refill
        // case it clears slot 0 and captures into it again.
        c.meanwhile();

        {
            // The limit is held in an optional inside this block, so it covers only the confirm
            // and the write it triggers, and is lifted before kept is rewritten in the next case.
            std::optional<quorlo::test::ScopedFileSizeLimit> limit;

            if (c.sizeLimit > 0)
                limit.emplace (c.sizeLimit);

            ASSERT_TRUE (chooseInOpenDialog (c.target));
            ASSERT_TRUE (waitForDialogToClose());
            quorlo::test::flushMessages();
        }

        // Every case, whether a save or an export and whether it works or fails, leaves the
        // generator on, as it was set before the cases ran.
        EXPECT_TRUE ((bool) processor.generatorOn.getValue());
        // A save or export aimed at the folder must not replace or remove it.
        EXPECT_TRUE (chosenFolder.isDirectory());

        if (c.title == nullptr)
        {
            EXPECT_TRUE (recorder.alerts.empty());
            // A save that works writes the plot file as XML over "old".
            EXPECT_TRUE (kept.loadFileAsString().startsWith ("<?xml"));
        }
        else
        {
            ASSERT_EQ (recorder.alerts.size(), 1u);
            EXPECT_EQ (recorder.alerts[0].title, c.title);
            EXPECT_EQ (recorder.alerts[0].message, c.target.getFullPathName() + "\n\n" + c.reason);
            EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
            // A failed save or export leaves kept with exactly the text it held before.
            EXPECT_EQ (kept.loadFileAsString(), "old");
        }

        closeAlerts();
    }
}

// A slot's button that asks for a dialog while another is open gets none; nothing shows that,
// so the log says why.
TEST_F (EditorTest, ADialogThatDoesNotOpenBecauseAnotherIsOpenIsLogged)
{
    const quorlo::test::ScratchFolder scratch;
    // The log lives in a scratch folder, so the test reads only the lines that it causes.
    const quorlo::test::ScopedProgramLog log (scratch.file ("Quorlo.log"));
    auto a = access();
    measureLiveCurve();
    a.slot (0).onMainButton();

    a.slot (0).onSave();
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (dialog, nullptr);

    // Both requests come while the Save As dialog is still open; neither opens a dialog, and each
    // writes one log line instead.
    a.slot (1).onLoad();
    a.slot (0).onSave();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), dialog);
    // The text after the first two-space gap, up to and including its newline, is the first line
    // logged: the Load Plot refusal.
    EXPECT_EQ (log.read().fromFirstOccurrenceOf ("  ", false, false).upToFirstOccurrenceOf ("\n", true, false),
               "The \"Load Plot\" dialog did not open: Another file dialog is open.\n");
    // The log ends with the refusal of the second save, so that one was logged last.
    EXPECT_TRUE (log.read().endsWith ("  The \"Save As\" dialog did not open: Another file dialog is open.\n")) << log.read();

    // Cancelling the Save As dialog leaves no modal component open for TearDown to close.
    dialog->exitModalState (0);
    ASSERT_TRUE (waitForDialogToClose());
}
