// The editor's commands and menus: Export, Audio, About and the help links.

#include "PluginEditorFixture.h"

#include <fcntl.h>
#include <unistd.h>

using quorlo::PluginEditor;
using quorlo::test::EditorTest;

TEST_F (EditorTest, CommandListAndInfo)
{
    juce::Array<juce::CommandID> ids;
    editor->getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 5, 9, 10, 8 }));   // the test binary is no JUCE application

    // Read from the first editor before the swap below, so it is the File menu of an editor built
    // with no application instance.
    const auto plainFileMenu = editor->getMenuForIndex (0, "File");

    // As a stand-alone program the audio settings command joins the list and the File menu.
    const auto saved = juce::JUCEApplicationBase::createInstance;
    // The editor built next sees a creator function set; the saved value is put back as soon as
    // that editor's commands and menu are read, before any check, so later tests see the original.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // Replaces the fixture's editor, so every later check in this test reads the editor built as a
    // stand-alone program.
    editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
    editor->getAllCommands (ids);
    const auto fileMenu = editor->getMenuForIndex (0, "File");
    juce::JUCEApplicationBase::createInstance = saved;
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 5, 9, 10, 6, 8 }));

    struct Case { int id; const char* name; const char* description; const char* category; };
    const Case cases[] = {
        { 5,  "Export",     "Export visible plots to CSV file", "File" },
        { 6,  "Audio",      "Adjust audio settings",            "Settings" },
        { 8,  "About",      "About Quorlo",                     "Help" },
        { 9,  "Get Help",   "Customer Service",                 "Help" },
        { 10, "Get Fluxet", "Online Store",                     "Help" },
    };

    for (const auto& c : cases)
    {
        juce::ApplicationCommandInfo info (c.id);
        editor->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, c.category);
        EXPECT_EQ (info.flags, 0);
        // Only Export, command 5, carries a default key press.
        EXPECT_EQ (info.defaultKeypresses.size(), c.id == 5 ? 1 : 0) << c.name;
    }

    // The command manager's mappings turn that default into Ctrl+E, the key the keyboard tests
    // press to open the file dialog.
    const auto keys = access().commands().getKeyMappings()->getKeyPressesAssignedToCommand (5);
    ASSERT_EQ (keys.size(), 1);
    EXPECT_EQ (keys[0], juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 0));

    // Writes each item as its id and text, so one comparison checks both the ids and the labels in
    // order.
    auto entries = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

        return texts;
    };

    EXPECT_EQ (editor->getMenuBarNames(), juce::StringArray ({ "File", "Help" }));
    EXPECT_EQ (entries (fileMenu), juce::StringArray ({ "5 Export", "6 Audio" }));
    EXPECT_EQ (entries (plainFileMenu), juce::StringArray ({ "5 Export" }));
    EXPECT_EQ (entries (editor->getMenuForIndex (1, {})), juce::StringArray ({ "8 About", "9 Get Help", "10 Get Fluxet" }));
    // An index past the two menu names gives an empty menu.
    EXPECT_TRUE (editor->getMenuForIndex (2, {}).getNumItems() == 0);
}

TEST_F (EditorTest, MenusWriteTheExportShortcutAsTheDesktopDoes)
{
    const auto menu = editor->getMenuForIndex (0, "File");
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, 5);
    EXPECT_EQ (it.getItem().shortcutKeyDescription, "Ctrl+E");
}

TEST_F (EditorTest, EachMenuChoiceIsCarriedOutOnce)
{
    for (int id : { 8, 9, 10 })
    {
        juce::ApplicationCommandTarget::InvocationInfo info (id);
        EXPECT_TRUE (editor->perform (info));
    }

    // The second argument is the top-level menu index, 0 being File; on this editor, built with no
    // application instance, neither choice leaves a modal component or a file dialog once queued
    // messages run.
    editor->menuItemSelected (5, 0);
    editor->menuItemSelected (6, 0);
    quorlo::test::flushMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_FALSE (editor->isFileDialogOpen());

    // Without a parent command target there is nowhere to pass the audio command.
    juce::ApplicationCommandTarget::InvocationInfo audio (6);
    EXPECT_FALSE (editor->perform (audio));
}

TEST_F (EditorTest, AboutBox)
{
    const auto lines = juce::StringArray::fromLines (PluginEditor::aboutMessage (64));
    EXPECT_EQ (lines[0], "Version 1.2.293");
    EXPECT_EQ (lines[1], "64 bit edition");

    // Index 1 is the Help menu, which holds About.
    editor->menuItemSelected (8, 1);
    auto* box = findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Quorlo");
    EXPECT_EQ (sizeof (void*), 8u);   // this build says "64 bit edition"
}

TEST_F (EditorTest, HelpLinksReachTheBrowserOrShowTheirAddress)
{
    // Stand-in browser openers that record the address they were given and end with the
    // status given; the search path holds nothing else, so no real browser is started.
    const juce::TemporaryFile folder;
    // TemporaryFile only supplies a unique path; the folder is created there and holds the opener
    // script, its two records and the held file.
    ASSERT_TRUE (folder.getFile().createDirectory());
    // The script writes the address to a .tmp file and then renames it to this name, so once this
    // file exists it holds the whole address.
    const auto record = folder.getFile().getChildFile ("opened.txt");
    // Gets the listing of the script's own open descriptors, showing what the program handed down
    // to the process it started.
    const auto filesRecord = folder.getFile().getChildFile ("files.txt");
    const auto opener = folder.getFile().getChildFile ("xdg-open");

    // A file the program holds open (as it holds its audio device), which the browser it
    // starts must not take along.
    const auto held = folder.getFile().getChildFile ("held-by-the-program");
    ASSERT_TRUE (held.replaceWithText ("x"));
    // Kept open through all four cases; ls -l shows each descriptor's target, so the held file's
    // name in the listing would mean the opener inherited it.
    const auto heldFile = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (heldFile, 0);

    // opener is the script's last line and sets its exit status; nullptr writes no script at all.
    // boxShown marks the cases where the address box must appear.
    struct Case { int id; const char* address; const char* opener; bool boxShown; };
    const Case cases[] = {
        { 9,  "https://www.example.com/help",           "exit 0", false },
        { 10, "https://www.example.com/product/fluxet", "exit 0", false },
        { 9,  "https://www.example.com/help",           "exit 4", true },    // no browser behind it
        { 10, "https://www.example.com/product/fluxet", nullptr,  true },    // no opener at all
    };

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Only the temporary folder is searched, so the one opener the help command can find is the
    // script written below.
    setenv ("PATH", folder.getFile().getFullPathName().toRawUTF8(), 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        SCOPED_TRACE (c.opener != nullptr ? c.opener : "no opener");
        record.deleteFile();
        // Deleted before every case so the case with no opener cannot find the previous case's
        // script.
        opener.deleteFile();

        if (c.opener != nullptr)
        {
            // printf writes the first argument with no newline, so the record compares equal to
            // the bare address.
            ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".tmp'\n"
                                                 "/bin/ls -l /proc/$$/fd/ > '" + filesRecord.getFullPathName() + "'\n"
                                                 "/bin/mv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n"
                                                 + c.opener + "\n", false, false, "\n"));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }

        editor->menuItemSelected (c.id, 1);

        if (c.opener != nullptr)
        {
            // Allows up to 10 seconds for the script to start, list its descriptors and rename its
            // record.
            EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return record.existsAsFile(); }, 10000));
            EXPECT_EQ (record.loadFileAsString(), c.address);
            EXPECT_FALSE (filesRecord.loadFileAsString().contains (held.getFileName()));
        }

        if (! c.boxShown)
        {
            // The opener has ended once it has written; a box would follow its end at once.
            quorlo::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 500);
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            continue;
        }

        auto* box = findModal<juce::AlertWindow>();
        ASSERT_NE (box, nullptr);
        // The box shows the address in a field named address, which must be read-only with all its
        // text selected.
        EXPECT_EQ (box->getTextEditorContents ("address"), c.address);
        auto* field = box->getTextEditor ("address");
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->isReadOnly());
        EXPECT_EQ (field->getHighlightedText(), c.address);   // selected, ready to copy

        // "Copy" puts the address on the clipboard and closes the box.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        // The clipboard was loaded with other text just above, so the last check shows that Copy
        // wrote the address; the button is found by its text among the box's children.
        juce::Button* copy = nullptr;
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Copy")
                copy = button;
        ASSERT_NE (copy, nullptr);
        copy->triggerClick();
        EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.address);
    }

    // PATH and the held descriptor are only put back after all four cases have run.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::close (heldFile);
}
