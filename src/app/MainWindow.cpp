#include "app/MainWindow.h"

#include "engine/PluginProcessor.h"
#include "window/CommandIds.h"

#include <cmath>
#include <limits>

namespace quorlo
{

//==============================================================================
MainWindow::DecoratorConstrainer::DecoratorConstrainer (MainWindow& windowToConstrain)
    : window (windowToConstrain)
{
}

MainWindow::DecoratorConstrainer::~DecoratorConstrainer() = default;

void MainWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                    const juce::Rectangle<int>& previousBounds,
                                                    const juce::Rectangle<int>& limits,
                                                    bool isStretchingTop, bool isStretchingLeft,
                                                    bool isStretchingBottom, bool isStretchingRight)
{
    auto* editor = contentComponent != nullptr ? contentComponent->getEditor() : nullptr;
    auto* editorConstrainer = editor != nullptr ? editor->getConstrainer() : nullptr;

    if (editorConstrainer == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits,
                                                       isStretchingTop, isStretchingLeft,
                                                       isStretchingBottom, isStretchingRight);
        return;
    }

    const auto border = window.getContentComponentBorder();
    const auto requestedPosition = bounds.getPosition();

    auto contentBounds = border.subtractedFrom (bounds);
    const auto previousContentBounds = border.subtractedFrom (previousBounds);

    editorConstrainer->checkBounds (contentBounds, previousContentBounds, limits,
                                    isStretchingTop, isStretchingLeft,
                                    isStretchingBottom, isStretchingRight);

    bounds = border.addedTo (contentBounds).withPosition (requestedPosition);

    // Keep the edge that is not being dragged where it was.
    if (isStretchingTop && ! isStretchingBottom)
        bounds.setY (previousBounds.getBottom() - bounds.getHeight());
    else if (isStretchingBottom && ! isStretchingTop)
        bounds.setY (previousBounds.getY());

    if (isStretchingLeft && ! isStretchingRight)
        bounds.setX (previousBounds.getRight() - bounds.getWidth());
    else if (isStretchingRight && ! isStretchingLeft)
        bounds.setX (previousBounds.getX());
}

void MainWindow::DecoratorConstrainer::updateSizeLimits()
{
    auto* editor = contentComponent != nullptr ? contentComponent->getEditor() : nullptr;
    auto* editorConstrainer = editor != nullptr ? editor->getConstrainer() : nullptr;

    if (editorConstrainer == nullptr)
        return;

    const auto border = window.getContentComponentBorder();
    auto extraWidth = (juce::int64) border.getLeftAndRight(), extraHeight = (juce::int64) border.getTopAndBottom();

    // The X11 peer takes the native frame off these limits when it writes the size hints,
    // while the window manager applies the hints to the window inside that frame; adding the
    // frame here makes the hints carry the editor's own limits. The frame comes from the
    // window manager, so it is bounded before use.
    if (auto* peer = window.getPeer())
    {
        if (const auto frame = peer->getFrameSizeIfPresent())
        {
            const auto scale = juce::jmax (0.01, peer->getPlatformScaleFactor());
            const auto unscaled = [scale] (int size)
            {
                return (juce::int64) std::ceil (juce::jlimit (0, 10000, size) / scale);
            };

            extraWidth  += unscaled ((*frame).getLeft()) + unscaled ((*frame).getRight());
            extraHeight += unscaled ((*frame).getTop())  + unscaled ((*frame).getBottom());
        }
    }

    const auto grown = [] (int limit, juce::int64 by)
    {
        return (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), (juce::int64) limit + by);
    };

    setSizeLimits (grown (editorConstrainer->getMinimumWidth(),  extraWidth),
                   grown (editorConstrainer->getMinimumHeight(), extraHeight),
                   grown (editorConstrainer->getMaximumWidth(),  extraWidth),
                   grown (editorConstrainer->getMaximumHeight(), extraHeight));
}

//==============================================================================
MainWindow::MainContentComponent::MainContentComponent (MainWindow& ownerWindow)
    : owner (ownerWindow)
{
    auto& processor = *owner.getPluginHolder()->processor;

    if (processor.hasEditor())
        editor.reset (processor.createEditorIfNeeded());
    else
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (processor);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (*editor);
    }
}

MainWindow::MainContentComponent::~MainContentComponent()
{
    closeAudioSettings();

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        if (auto* holder = owner.getPluginHolder(); holder != nullptr && holder->processor != nullptr)
            holder->processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

void MainWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    const auto topLeft = juce::Point<float>().transformedBy (editor->getTransform().inverted()).roundToInt();

    if (preventResizingEditor)
        editor->setTopLeftPosition (topLeft);
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, getLocalBounds().toFloat())
                                          .withPosition (topLeft.toFloat())
                                          .toNearestInt());
}

juce::ApplicationCommandTarget* MainWindow::MainContentComponent::getNextCommandTarget()
{
    return nullptr;
}

void MainWindow::MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (CommandIds::audioSettings);
}

void MainWindow::MainContentComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commandID == CommandIds::audioSettings)
        result.setInfo ("Audio", "TODO", "Settings", 0);
}

bool MainWindow::MainContentComponent::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    if (info.commandID == CommandIds::audioSettings)
        showAudioSettings();

    return true;
}

void MainWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    const juce::ScopedValueSetter<bool> following (preventResizingEditor, true);

    if (editor != nullptr)
    {
        const auto area = getSizeToContainEditor();
        setSize (area.getWidth(), area.getHeight());
    }
}

juce::Rectangle<int> MainWindow::MainContentComponent::getSizeToContainEditor() const
{
    if (editor != nullptr)
        return getLocalArea (editor.get(), editor->getLocalBounds());

    return {};
}

void MainWindow::MainContentComponent::showAudioSettings()
{
    if (auto* open = audioSettingsDialog.getComponent())
    {
        open->toFront (true);
        return;
    }

    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (owner.getPluginHolder()->deviceManager,
                                                                          1, 1, 1, 1,
                                                                          false, false, false, false);
    selector->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = selector->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (selector.release());
    options.dialogTitle = juce::translate ("Audio/MIDI Settings");
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    audioSettingsDialog = options.launchAsync();
}

void MainWindow::MainContentComponent::closeAudioSettings()
{
    // The dialog refers to the holder's device manager, so it must never outlive it.
    delete audioSettingsDialog.getComponent();
    audioSettingsDialog = nullptr;
}

//==============================================================================
MainWindow::MainWindow (const juce::String& title,
                        juce::Colour backgroundColour,
                        juce::PropertySet* settingsToUse,
                        const juce::String& preferredDefaultDeviceName,
                        const juce::Array<PluginHolder::PluginInOuts>& channels)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            false)
{
    // The window is built off the desktop with the native title bar already chosen, so its
    // frame never changes once it has sized itself to the editor (the editor keeps exactly
    // its own size), and installing the constrainer or the resizer, which recreates a window
    // with a native title bar, shows no empty window while the audio device opens.
    setUsingNativeTitleBar (true);
    setConstrainer (&decoratorConstrainer);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    pluginHolder = std::make_unique<PluginHolder> (settingsToUse, preferredDefaultDeviceName, channels);

    auto* content = new MainContentComponent (*this);
    decoratorConstrainer.contentComponent = content;
    setContentOwned (content, true);
    decoratorConstrainer.updateSizeLimits();

    if (auto* editor = getMainContentComponent()->getEditor())
    {
        usualSize = { editor->getWidth(), editor->getHeight() };

        if (auto* limits = editor->getConstrainer())
            usualMinimum = { limits->getMinimumWidth(), limits->getMinimumHeight() };
        else
            usualMinimum = usualSize;
    }

    setBoundsConstrained (computeInitialBounds (getWidth(), getHeight()));

    // The window's position is its client area's, as stored. Just before it is shown it asks
    // to be put exactly there, frame around it; once placed it is fitted and placed again for
    // the frame it got, where that frame would leave the screen.
    framedPlacement = std::make_unique<FramedPlacement> (*this, WindowFrameProbe::forWindow (*this), getPosition(),
                                                         [this] (juce::BorderSize<int> frame) { return fitAndPlace (frame); });

    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), true);

    addToDesktop();
}

MainWindow::~MainWindow()
{
    if (auto* content = getMainContentComponent())
        content->closeAudioSettings();

    // A quit before the window stands where it was meant to stores that place, not one that a
    // window manager's frame has not been allowed for yet.
    pluginHolder->session.storeWindowPosition (framedPlacement != nullptr ? framedPlacement->positionToStore() : getPosition());
    framedPlacement = nullptr;

    pluginHolder->stopPlayingAndStoreState();

    decoratorConstrainer.contentComponent = nullptr;
    clearContentComponent();
    pluginHolder = nullptr;
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0))
    {
        closeButtonPressed();
        return true;
    }

    // The window manager gives the window the keyboard a moment before the focus passes on to
    // the editor, and a key can come in between (F10 pressed as soon as the window appears):
    // it is the editor's all the same, so the focus moves there and the key goes after it.
    if (auto* content = getMainContentComponent())
    {
        if (auto* editor = content->getEditor();
            editor != nullptr && editor->isShowing() && ! editor->hasKeyboardFocus (true)
                && ! isCurrentlyBlockedByAnotherModalComponent())
        {
            editor->grabKeyboardFocus();

            if (auto* peer = getPeer(); peer != nullptr && editor->hasKeyboardFocus (true))
                return peer->handleKeyPress (key);
        }
    }

    return juce::DocumentWindow::keyPressed (key);
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    decoratorConstrainer.updateSizeLimits();   // the window manager may have framed the window

    if (framedPlacement != nullptr)
        framedPlacement->look();
}

void MainWindow::visibilityChanged()
{
    // First: the base class has the window system show the window (it brings it to the front).
    if (isVisible() && framedPlacement != nullptr)
        framedPlacement->windowAboutToShow();

    juce::DocumentWindow::visibilityChanged();

    if (framedPlacement != nullptr)
        framedPlacement->look();
}

bool MainWindow::isWaitingForFrame() const noexcept
{
    return framedPlacement != nullptr && framedPlacement->isPlacing();
}

PluginHolder* MainWindow::getPluginHolder()
{
    return pluginHolder.get();
}

MainWindow::MainContentComponent* MainWindow::getMainContentComponent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

juce::Rectangle<int> MainWindow::computeInitialBounds (int w, int h)
{
    if (const auto stored = pluginHolder->session.windowPosition())
    {
        juce::Array<juce::Rectangle<int>> displayAreas;

        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            displayAreas.add (display.totalArea);

        // A window that would show on no display at all starts as on a first start.
        if (StartPlace::isOnAnyDisplay (*stored, w, h, displayAreas))
            savedPosition = stored;
    }

    const auto position = fitAndPlace (std::nullopt);
    return { position.x, position.y, getWidth(), getHeight() };
}

juce::Rectangle<int> MainWindow::startUserArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = savedPosition.has_value() ? displays.getDisplayForRect ({ savedPosition->x, savedPosition->y,
                                                                                    getWidth(), getHeight() })
                                                    : displays.getPrimaryDisplay();

    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

juce::Point<int> MainWindow::fitAndPlace (std::optional<juce::BorderSize<int>> frame)
{
    const auto userArea = startUserArea();

    if (auto* editor = getMainContentComponent()->getEditor(); editor != nullptr && ! userArea.isEmpty())
    {
        const auto fitted = StartPlace::fitToUserArea (usualSize, usualMinimum, frame.value_or (StartPlace::assumedFrame()), userArea);
        const auto* limits = editor->getConstrainer();

        if (limits != nullptr && (limits->getMinimumWidth() != fitted.minimum.x || limits->getMinimumHeight() != fitted.minimum.y))
        {
            editor->setResizeLimits (fitted.minimum.x, fitted.minimum.y, limits->getMaximumWidth(), limits->getMaximumHeight());
            decoratorConstrainer.updateSizeLimits();
        }

        const auto size = StartPlace::sizeAtPlacement ({ editor->getWidth(), editor->getHeight() }, fitted);

        if (size != juce::Point<int> (editor->getWidth(), editor->getHeight()))
            editor->setSize (size.x, size.y);
    }

    // Until the frame is known, a saved position is kept as it is, client area on the screen:
    // it was where the window stood in its frame when it was left. A first start is centred
    // with room for the assumed frame.
    const auto placingFrame = frame.has_value() ? *frame
                                                : (savedPosition.has_value() ? juce::BorderSize<int>() : StartPlace::assumedFrame());
    return StartPlace::placeWindow (savedPosition, getWidth(), getHeight(), placingFrame, userArea).getPosition();
}

} // namespace quorlo
