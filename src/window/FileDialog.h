#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "window/FolderView.h"

#include <functional>
#include <memory>

namespace quorlo
{

/** The window's file dialogs, one open at a time: JUCE's own file browser (the native one
    cannot offer files and folders together), adapted as a user expects it to behave.

    - The focus starts in the file-name box, so a name typed as the dialog opens lands there
      and Return confirms it; Escape cancels from anywhere in the dialog, text boxes included.
    - The folder is listed by a FolderView, which stays quick in folders of many files.
    - A dialog that saves confirms a name typed without an extension with its own added, so
      that the question before overwriting names the file that will be written.
    - A dialog that opens a file also takes a symbolic link whose file does not exist (by its
      button or a double click), so that the reader can say what is wrong with it.

    Each dialog calls back once, on the message thread, when it closes: with the file chosen,
    or with an empty juce::File when it was cancelled. Closing it from here (or deleting this)
    calls nothing.
*/
class FileDialog
{
public:
    FileDialog();
    ~FileDialog();

    using Callback = std::function<void (const juce::File&)>;

    /** Opens a dialog that loads a file with the extension (".quorlo", say), showing the
        folder. Fails, and calls nothing, when a dialog is open already.
    */
    juce::Result askForFileToLoad (const juce::String& title, const juce::File& folder,
                                   const juce::String& extension, Callback onClosed);

    /** Opens a dialog that saves a file with the extension: start is the folder to show, or
        a file in it whose name is proposed. A name typed without an extension gets this one.
        Fails, and calls nothing, when a dialog is open already.
    */
    juce::Result askForFileToSave (const juce::String& title, const juce::File& start,
                                   const juce::String& extension, Callback onClosed);

    /** Whether one of the dialogs is open. */
    bool isOpen() const noexcept   { return open; }

    /** Closes an open dialog without calling it back. */
    void close();

    /** Where the dialogs start: the user's documents folder, or the home folder where there
        is no documents folder (the browser would otherwise offer "Documents" as a file name).
    */
    static juce::File documentsFolder();

private:
    struct LinkToNothingChoice;

    juce::Result launch (const juce::String& title, const juce::File& start, const juce::String& extension,
                         int flags, Callback onClosed);

    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<LinkToNothingChoice> linkChoice;
    std::unique_ptr<FolderView> folderView;    // the open dialog's list of its folder
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDialog)
};

} // namespace quorlo
