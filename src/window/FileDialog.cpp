#include "window/FileDialog.h"

#include "window/FileNameExtension.h"

namespace quorlo
{

namespace
{
    /** The first component of the type under the parent (depth first) that passes the test. */
    template <typename ComponentType>
    ComponentType* findInside (juce::Component& parent, const std::function<bool (ComponentType&)>& test = {})
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && (test == nullptr || test (*found)))
                return found;

            if (auto* found = findInside<ComponentType> (*child, test))
                return found;
        }

        return nullptr;
    }

    juce::FileBrowserComponent* findFileBrowser (juce::Component& parent)
    {
        return findInside<juce::FileBrowserComponent> (parent);
    }

    /** A symbolic link whose file does not exist. */
    bool leadsNowhere (const juce::File& file)
    {
        return file.isSymbolicLink() && ! file.exists();
    }

    /** Puts a file dialog's keyboard focus in its file-name box, so that a name typed as
        the dialog opens lands there and Return confirms it: at once where the window has
        the focus already, and whenever the window is given it later (by a window manager
        once it has mapped it, say). The window passes the focus on instead of keeping it,
        and the box comes first in its focus order.
    */
    void focusFileNameBox (juce::Component& dialog)
    {
        if (auto* browser = findFileBrowser (dialog))
        {
            // The browser's one text box of its own is the file name.
            for (auto* child : browser->getChildren())
            {
                if (auto* nameBox = dynamic_cast<juce::TextEditor*> (child))
                {
                    nameBox->setExplicitFocusOrder (1);
                    dialog.setWantsKeyboardFocus (false);
                    nameBox->grabKeyboardFocus();
                    return;
                }
            }
        }
    }

    /** Makes a save dialog confirm the file it will write: a name typed without an extension
        gets the dialog's own in the file-name box as the user confirms it, by the Save button,
        Return or a double click, so that the question before overwriting names that file.
    */
    void addExtensionOnConfirm (juce::Component& dialog, const juce::String& extension)
    {
        auto* browser = findFileBrowser (dialog);

        if (browser == nullptr)
            return;

        juce::TextEditor* nameBox = nullptr;

        for (auto* child : browser->getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                nameBox = box;

        // The dialog's confirming button bears the browser's action ("Save").
        std::function<juce::TextButton* (juce::Component&)> findConfirm = [&] (juce::Component& parent) -> juce::TextButton*
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr
                      && button->getButtonText() == browser->getActionVerb())
                    return button;

                if (child != browser)
                    if (auto* button = findConfirm (*child))
                        return button;
            }

            return nullptr;
        };

        auto* confirm = findConfirm (dialog);

        if (nameBox == nullptr || confirm == nullptr)
            return;

        confirm->onClick = [browser, nameBox, extension, confirmed = confirm->onClick]
        {
            const auto typed = browser->getSelectedFile (0);
            const auto written = FileNameExtension::withDefaultExtension (typed, extension);

            if (written != typed)
                nameBox->setText (nameBox->getText() + written.getFileName().substring (typed.getFileName().length()), true);

            if (confirmed != nullptr)
                confirmed();
        };
    }

    /** Cancels the file dialog that a text box is in when Escape is pressed there. The box
        takes Escape for itself, so the dialog's Cancel shortcut never hears of it; a key
        listener hears a key before the component that it listens to does.
    */
    struct EscapeCancelsFileDialog : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
        {
            if (! key.isKeyCode (juce::KeyPress::escapeKey))
                return false;

            if (auto* dialog = origin->findParentComponentOfClass<juce::FileChooserDialogBox>())
            {
                dialog->exitModalState (0);
                return true;
            }

            return false;
        }
    };

    /** Lets Escape cancel a file dialog from its text boxes as from anywhere else in it: from
        those it has, and from those that its editable labels (the folder box) open for typing.
    */
    void letEscapeCancel (juce::Component& parent)
    {
        static EscapeCancelsFileDialog escapeCancels;   // stateless, and outlives every dialog

        for (auto* child : parent.getChildren())
        {
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                box->addKeyListener (&escapeCancels);

            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isEditable())
            {
                label->onEditorShow = [label]
                {
                    if (auto* box = label->getCurrentTextEditor())
                        box->addKeyListener (&escapeCancels);
                };
            }

            letEscapeCancel (*child);
        }
    }

    constexpr int saveDialogFlags = juce::FileBrowserComponent::saveMode
                                  | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories
                                  | juce::FileBrowserComponent::warnAboutOverwriting;

    constexpr int openDialogFlags = juce::FileBrowserComponent::openMode
                                  | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories;
}

//==============================================================================
/** Lets a dialog that opens a file confirm a symbolic link whose file does not exist, so that
    the reader can say so. JUCE's browser takes only files that exist: for such a link it
    keeps its button disabled, and ignores a double click on it without a word.
*/
struct FileDialog::LinkToNothingChoice : juce::FileBrowserListener
{
    LinkToNothingChoice (juce::Component& dialogToUse, juce::FileBrowserComponent& browserToUse)
        : dialog (&dialogToUse), browser (&browserToUse)
    {
        okButton = findInside<juce::TextButton> (dialogToUse, [verb = browserToUse.getActionVerb()] (juce::TextButton& b)
        {
            return b.getButtonText() == verb;
        });

        if (okButton != nullptr)
        {
            originalClick = okButton->onClick;
            okButton->onClick = [this] { if (! choose (named())) originalClick(); };
        }

        browser->addListener (this);
    }

    ~LinkToNothingChoice() override
    {
        if (okButton != nullptr)
            okButton->onClick = originalClick;

        if (browser != nullptr)
            browser->removeListener (this);
    }

    /** The link that closed the dialog, if one did. */
    juce::File chosen;

private:
    juce::File named() const
    {
        return browser != nullptr ? browser->getSelectedFile (0) : juce::File();
    }

    bool choose (const juce::File& file)
    {
        if (dialog == nullptr || ! leadsNowhere (file))
            return false;

        chosen = file;
        dialog->exitModalState (1);
        return true;
    }

    void selectionChanged() override
    {
        if (browser == nullptr)
            return;

        // The browser puts a clicked file's name in its box only when the file exists.
        const auto highlighted = browser->getHighlightedFile();

        if (leadsNowhere (highlighted) && named() != highlighted)
            browser->setFileName (highlighted.getFileName());

        // The dialog, told after this, disables its button for the link; it is enabled after that.
        if (leadsNowhere (named()))
            juce::MessageManager::callAsync ([button = okButton] { if (button != nullptr) button->setEnabled (true); });
    }

    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File& file) override   { choose (file); }
    void browserRootChanged (const juce::File&) override {}

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::FileBrowserComponent> browser;
    juce::Component::SafePointer<juce::TextButton> okButton;
    std::function<void()> originalClick;
};

//==============================================================================
FileDialog::FileDialog() = default;

FileDialog::~FileDialog()
{
    close();
}

void FileDialog::close()
{
    // The chooser goes first: deleting it closes its dialog without running the completion.
    chooser.reset();
    linkChoice.reset();
    folderView.reset();
    open = false;
}

juce::File FileDialog::documentsFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::Result FileDialog::askForFileToLoad (const juce::String& title, const juce::File& folder,
                                           const juce::String& extension, Callback onClosed)
{
    return launch (title, folder, extension, openDialogFlags, std::move (onClosed));
}

juce::Result FileDialog::askForFileToSave (const juce::String& title, const juce::File& start,
                                           const juce::String& extension, Callback onClosed)
{
    return launch (title, start, extension, saveDialogFlags, std::move (onClosed));
}

juce::Result FileDialog::launch (const juce::String& title, const juce::File& start, const juce::String& extension,
                                 int flags, Callback onClosed)
{
    // One dialog at a time: replacing an open chooser would close its dialog without
    // ever running its completion.
    if (open)
        return juce::Result::fail ("Another file dialog is open.");

    const auto pattern = "*" + extension;
    linkChoice.reset();
    folderView.reset();
    chooser = std::make_unique<juce::FileChooser> (title, start, pattern, false);
    open = true;

    chooser->launchAsync (flags, [this, onClosed = std::move (onClosed)] (const juce::FileChooser& closed)
    {
        open = false;
        // JUCE gives no result for a link to nothing, or the folder that the browser shows.
        auto file = closed.getResult();

        if (linkChoice != nullptr && linkChoice->chosen != juce::File())
            file = linkChoice->chosen;

        onClosed (file);
    });

    // The dialog that has just become modal is the chooser's own.
    if (auto* dialog = juce::Component::getCurrentlyModalComponent())
    {
        focusFileNameBox (*dialog);
        letEscapeCancel (*dialog);

        if (auto* browser = findFileBrowser (*dialog))
        {
            folderView = std::make_unique<FolderView> (*browser, pattern);

            if ((flags & juce::FileBrowserComponent::openMode) != 0)
                linkChoice = std::make_unique<LinkToNothingChoice> (*dialog, *browser);
        }

        if ((flags & juce::FileBrowserComponent::saveMode) != 0)
            addExtensionOnConfirm (*dialog, extension);
    }

    return juce::Result::ok();
}

} // namespace quorlo
