#pragma once

#include "app/FramedPlacement.h"
#include "app/PluginHolder.h"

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
        static constexpr juce::CommandID audioSettingsCommand = 6;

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
    void moved() override;

    virtual PluginHolder* getPluginHolder();

    MainContentComponent* getMainContentComponent() const;

    /** True while the window waits for a window manager's frame to put its client area where
        it was placed at the start (see FramedPlacement).
    */
    bool isWaitingForFrame() const noexcept;

    /** The start position of a window of size w x h. With a saved position (x, y) the window is
        kept inside the given user area, at least 30 pixels below its top; without one it is
        centred in it.
    */
    static juce::Rectangle<int> placeWindow (std::optional<juce::Point<int>> savedPosition,
                                             int w, int h,
                                             juce::Rectangle<int> userArea);

    /** A stored window coordinate: a decimal integer within the range of int, or nothing for
        any other text (missing, not a number, out of range).
    */
    static std::optional<int> parseStoredCoordinate (const juce::String& text);

    /** True when a window of size w x h at this position would show at least one pixel on one
        of the given display areas. Holds for any position, however far out.
    */
    static bool isOnAnyDisplay (juce::Point<int> position, int w, int h,
                                const juce::Array<juce::Rectangle<int>>& displayAreas);

private:
    juce::Rectangle<int> computeInitialBounds (int w, int h) const;

    std::unique_ptr<PluginHolder> pluginHolder;
    DecoratorConstrainer decoratorConstrainer { *this };
    std::unique_ptr<FramedPlacement> framedPlacement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace quorlo
