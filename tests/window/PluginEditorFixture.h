#pragma once

#include "PluginEditorTestAccess.h"
#include "support/IgnoreXErrors.h"
#include "support/MessagePump.h"
#include "window/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorlo::test
{

/** An editor of its own processor for each test, with ways to fill its live curve and to
    work its file dialogs as the user would.
*/
struct EditorTest : testing::Test
{
    void SetUp() override
    {
        quorlo::test::ignoreXErrors();
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // Close any box or dialog a test left open.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);

        quorlo::test::flushMessages();
        editor.reset();
    }

    quorlo::PluginEditorTestAccess access() { return quorlo::PluginEditorTestAccess (*editor); }

    /** Fills the live curve with a few measured points, as the engine would. */
    void measureLiveCurve()
    {
        const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);
        processor.liveTable.clear();

        for (auto [f, rms] : { std::pair { 100.0f, 0.5f }, { 200.0f, 0.6f }, { 400.0f, 0.4f }, { 800.0f, 0.3f } })
            processor.liveTable.addPoint ({ f, rms, 0.0f });
    }

    /** A measured curve captured into the first slot and named there. */
    void captureNamedCurve()
    {
        measureLiveCurve();
        access().slot (0).onMainButton();
        access().slot (0).name = "neck pickup";
    }

    void clearLiveCurve()
    {
        const juce::SpinLock::ScopedLockType lock (processor.liveTableLock);
        processor.liveTable.clear();
    }

    bool plotShowsColour (juce::Colour colour)
    {
        auto& plot = access().plotter();
        const auto image = plot.createComponentSnapshot (plot.getLocalBounds());

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == colour)
                    return true;

        return false;
    }

    template <typename T>
    static T* findModal()
    {
        quorlo::test::pumpMessagesUntil ([] { return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent()) != nullptr; });
        return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Picks a file in the open file browser and confirms, as the user would. */
    static bool chooseInOpenDialog (const juce::File& file)
    {
        auto* dialog = findModal<juce::FileChooserDialogBox>();

        if (dialog == nullptr)
            return false;

        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);

        if (browser == nullptr)
            return false;

        browser->setRoot (file.getParentDirectory());
        browser->setFileName (file.getFileName());
        dialog->exitModalState (1);
        return true;
    }

    /** Types the file's name in the open file browser and presses its button, or double
        clicks the file in its list, as the user would; false when the dialog or its
        button was not there, or the button was disabled.
    */
    static bool confirmInOpenDialog (const juce::File& file, bool doubleClick)
    {
        auto* dialog = findModal<juce::FileChooserDialogBox>();
        auto* browser = dialog != nullptr ? findChild<juce::FileBrowserComponent> (*dialog) : nullptr;

        if (browser == nullptr)
            return false;

        browser->setRoot (file.getParentDirectory());

        if (doubleClick)
        {
            auto* list = findChild<juce::FileListComponent> (*browser);

            if (list == nullptr)
                return false;

            list->sendDoubleClickMessage (file);
            return true;
        }

        browser->setFileName (file.getFileName());
        quorlo::test::flushMessages();

        auto* open = findChild<juce::TextButton> (*dialog, [verb = browser->getActionVerb()] (juce::TextButton& b)
        {
            return b.getButtonText() == verb;
        });

        if (open == nullptr || ! open->isEnabled())
            return false;

        open->triggerClick();
        return true;
    }

    template <typename T>
    static T* findChild (juce::Component& parent, const std::function<bool (T&)>& test = {})
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* t = dynamic_cast<T*> (c); t != nullptr && (test == nullptr || test (*t)))
                return t;

            if (auto* t = findChild<T> (*c, test))
                return t;
        }

        return nullptr;
    }

    /** Presses keys as a user does, on the X server's keyboard: they go to the window with
        the input focus. */
    static void pressKeys (const juce::StringArray& xdotoolArguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (xdotoolArguments);
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (command));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (10000));
    }

    bool waitForDialogToClose()
    {
        return quorlo::test::pumpMessagesUntil ([this] { return ! editor->isFileDialogOpen(); });
    }

    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    juce::TemporaryFile folder;
};

/** While it exists, the default look-and-feel, which notes every alert box it makes. */
struct AlertRecorder : juce::LookAndFeel_V4
{
    AlertRecorder()  { juce::LookAndFeel::setDefaultLookAndFeel (this); }
    ~AlertRecorder() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType icon,
                                          int numButtons, juce::Component* associated) override
    {
        alerts.push_back ({ title, message, icon });
        return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3,
                                                  icon, numButtons, associated);
    }

    struct Alert
    {
        juce::String title, message;
        juce::MessageBoxIconType icon;
    };

    std::vector<Alert> alerts;
};

/** Lets the alert boxes shown so far come up, and closes them. */
inline void closeAlerts()
{
    flushMessages();

    while (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        box->exitModalState (0);
}

} // namespace quorlo::test
