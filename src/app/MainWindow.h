#pragma once

#include "host/PluginHolder.h"
#include "placement/FramedPlacement.h"
#include "placement/StartPlace.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quorlo
{

/** The program's top-level window: owns the holder and shows the processor's editor. */
class MainWindow : public juce::DocumentWindow
{
public:
    class MainContentComponent;

    /** Applies the editor's size rules to the window's content area. */
    class DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit DecoratorConstrainer (MainWindow& windowToConstrain);
        ~DecoratorConstrainer() override;

        void checkBounds (juce::Rectangle<int>& bounds,
                          const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        /** Takes on the editor's size limits, grown to the whole window, so that the size hints
            the window system sends to the window manager carry them.
        */
        void updateSizeLimits();

        MainContentComponent* contentComponent = nullptr;

    private:
        MainWindow& window;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecoratorConstrainer)
    };

    /** Hosts the processor's editor and handles the "Audio" command. */
    class MainContentComponent : public juce::Component,
                                 public juce::ApplicationCommandTarget,
                                 public juce::ComponentListener
    {
    public:
        explicit MainContentComponent (MainWindow& ownerWindow);
        ~MainContentComponent() override;

        void resized() override;

        juce::ApplicationCommandTarget* getNextCommandTarget() override;
        void getAllCommands (juce::Array<juce::CommandID>& commands) override;
        void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
        bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        /** Opens the modal audio settings dialog and returns at once. */
        void showAudioSettings();

        /** Closes the audio settings dialog if it is open. */
        void closeAudioSettings();

        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        juce::DialogWindow* getAudioSettingsDialog() const noexcept { return audioSettingsDialog.getComponent(); }

        juce::Rectangle<int> getSizeToContainEditor() const;

    private:
        MainWindow& owner;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool preventResizingEditor = false;
        juce::Component::SafePointer<juce::DialogWindow> audioSettingsDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

    MainWindow (const juce::String& title,
                juce::Colour backgroundColour,
                juce::PropertySet* settingsToUse,
                const juce::String& preferredDefaultDeviceName,
                const juce::Array<PluginHolder::PluginInOuts>& channels);
    ~MainWindow() override;

    void closeButtonPressed() override;

    /** Ctrl+Q, the desktop's key to quit a program, quits as the close button does; any other
        key that reaches the window itself goes to the editor, which takes the focus.
    */
    bool keyPressed (const juce::KeyPress& key) override;
    void moved() override;
    void visibilityChanged() override;

    virtual PluginHolder* getPluginHolder();

    MainContentComponent* getMainContentComponent() const;

    /** True while the window is being put where it is meant to stand at the start, in the
        frame a window manager put around it (see FramedPlacement).
    */
    bool isWaitingForFrame() const noexcept;

private:
    juce::Rectangle<int> computeInitialBounds (int w, int h);

    /** The user area of the display the window starts on. */
    juce::Rectangle<int> startUserArea() const;

    /** Fits the editor to the start display for this frame, or for the assumed one where the
        frame is not known yet; where the window is to stand.
    */
    juce::Point<int> fitAndPlace (std::optional<juce::BorderSize<int>> frame);

    std::optional<juce::Point<int>> savedPosition;
    juce::Point<int> usualSize, usualMinimum;

    std::unique_ptr<PluginHolder> pluginHolder;
    DecoratorConstrainer decoratorConstrainer { *this };
    std::unique_ptr<FramedPlacement> framedPlacement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace quorlo
