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

    /** The start position of a window whose client area is w x h, with this frame around it
        (title bar and borders), on a display with this user area (the display less its panels).

        With a saved position (x, y) of the client area the window stays there, but the whole
        window, frame included, is kept inside the user area; where it is wider or taller than
        the area, its left and top edges, and so the title bar, stay on it. Without a saved
        position the client area is centred in the user area, and kept inside it in the same
        way.
    */
    static juce::Rectangle<int> placeWindow (std::optional<juce::Point<int>> savedPosition,
                                             int w, int h,
                                             juce::BorderSize<int> frame,
                                             juce::Rectangle<int> userArea);

    /** The size and the minimum size of a client area that would be `usual` x `usualMinimum`
        on a large screen, on a display with this user area, with this frame around it: both
        give way to what the user area leaves inside the frame (`room`), down to `smallest`.
        On a screen with room for the usual size nothing changes.
    */
    struct FittedSize
    {
        juce::Point<int> size, minimum, room;
    };

    static FittedSize fitToUserArea (juce::Point<int> usual, juce::Point<int> usualMinimum,
                                     juce::BorderSize<int> frame, juce::Rectangle<int> userArea);

    /** The size that a client area of size `current` takes at placement, given its fitted
        size: only a window too large for the screen is made smaller, down to the fitted
        minimum; one the user has made larger than the usual size, where it fits, keeps it.
    */
    static juce::Point<int> sizeAtPlacement (juce::Point<int> current, FittedSize fitted);

    /** The smallest client area the window is fitted down to on a small screen; the editor's
        layout holds at this size.
    */
    static constexpr int smallestFittedWidth = 640, smallestFittedHeight = 420;

    /** Until the frame is known: the frame a window manager is assumed to put around the
        window when fitting it to a small screen, a title bar 30 pixels high.
    */
    static juce::BorderSize<int> assumedFrame() noexcept { return { 30, 0, 0, 0 }; }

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
