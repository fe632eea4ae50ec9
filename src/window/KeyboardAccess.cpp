/*
 * Keyboard access for the window: Alt+letter or F10 chooses a menu, shortcut texts are written as
 * "Ctrl+Shift+S", and Space and arrow keys drive buttons and sliders. attachTo registers this
 * object as a key listener on every Button and Slider below a component, and only on those present
 * when it is called; keyPressed then hands each key to controlKeyPressed for the component that
 * received it. writeShortcutsAsTheDesktopDoes rewrites a built menu's shortcut column through
 * shortcutText.
 */
#include "window/KeyboardAccess.h"

namespace quorlo
{

namespace
{
    // Ctrl+Alt or Alt+Shift combinations are not taken as menu keys.
    bool onlyAltDown (const juce::ModifierKeys& modifiers)
    {
        return modifiers.isAltDown() && ! modifiers.isCtrlDown() && ! modifiers.isShiftDown() && ! modifiers.isCommandDown();
    }

    /** The desktop's name of a key that is not a character. */
    juce::String nameOfKey (int keyCode)
    {
        using K = juce::KeyPress;

        // Only keys with no character of their own are listed; any other key code gives an empty
        // name.
        const std::pair<int, const char*> names[] = {
            { K::spaceKey, "Space" },     { K::returnKey, "Enter" },       { K::escapeKey, "Esc" },
            { K::tabKey, "Tab" },         { K::backspaceKey, "Backspace" }, { K::deleteKey, "Delete" },
            { K::insertKey, "Insert" },   { K::homeKey, "Home" },           { K::endKey, "End" },
            { K::pageUpKey, "Page Up" },  { K::pageDownKey, "Page Down" },
            { K::leftKey, "Left" },       { K::rightKey, "Right" },         { K::upKey, "Up" },   { K::downKey, "Down" },
            { K::F1Key, "F1" }, { K::F2Key, "F2" }, { K::F3Key, "F3" },   { K::F4Key, "F4" },
            { K::F5Key, "F5" }, { K::F6Key, "F6" }, { K::F7Key, "F7" },   { K::F8Key, "F8" },
            { K::F9Key, "F9" }, { K::F10Key, "F10" }, { K::F11Key, "F11" }, { K::F12Key, "F12" },
        };

        for (const auto& [code, name] : names)
            if (code == keyCode)
                return name;

        return {};
    }
}

int KeyboardAccess::menuIndexForKey (const juce::KeyPress& key, const juce::StringArray& menuNames)
{
    if (menuNames.isEmpty())
        return -1;

    // KeyPress equality compares modifiers too, so only F10 pressed alone opens the first menu.
    if (key == juce::KeyPress (juce::KeyPress::F10Key))
        return 0;

    const auto code = key.getKeyCode();

    // Only printable ASCII keys reach the letter match.
    if (! onlyAltDown (key.getModifiers()) || code <= ' ' || code >= 128)
        return -1;

    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);

    // The first menu whose name starts with the letter wins, ignoring case: with "File" and
    // "Edit", Alt+E gives 1.
    for (int i = 0; i < menuNames.size(); ++i)
        if (juce::CharacterFunctions::toLowerCase (menuNames[i][0]) == letter)
            return i;

    return -1;
}

juce::String KeyboardAccess::shortcutText (const juce::KeyPress& key)
{
    if (! key.isValid())
        return {};

    const auto modifiers = key.getModifiers();
    juce::String text;

    if (modifiers.isCtrlDown())  text << "Ctrl+";
    if (modifiers.isAltDown())   text << "Alt+";
    if (modifiers.isShiftDown()) text << "Shift+";

    const auto code = key.getKeyCode();
    auto name = nameOfKey (code);

    if (name.isEmpty())
        name = code > ' ' && code < 0x10000 ? juce::String::charToString ((juce::juce_wchar) code).toUpperCase()
                                           : key.getTextDescription().fromLastOccurrenceOf ("+ ", false, false).trim();

    return text + name;
}

void KeyboardAccess::writeShortcutsAsTheDesktopDoes (juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        // A command item's text is left empty here; the menu fills an empty one in JUCE's way.
        if (item.commandManager == nullptr)
            continue;

        // Only the first key assigned to the command is shown; an item with no key keeps its text.
        const auto keys = item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand (item.itemID);

        if (! keys.isEmpty())
            item.shortcutKeyDescription = shortcutText (keys.getFirst());
    }
}

void KeyboardAccess::attachTo (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        // Every child is visited, whether or not it is a control, so controls nested in panels are
        // reached too.
        if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr)
            child->addKeyListener (this);

        attachTo (*child);
    }
}

bool KeyboardAccess::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    return origin != nullptr && controlKeyPressed (*origin, key);
}

bool KeyboardAccess::controlKeyPressed (juce::Component& focused, const juce::KeyPress& key)
{
    if (auto* button = dynamic_cast<juce::Button*> (&focused))
    {
        // Other keys are left unhandled, so the button's own key handling and other listeners
        // still get them.
        if (key != juce::KeyPress (juce::KeyPress::spaceKey) || ! button->isEnabled())
            return false;

        button->triggerClick();
        return true;
    }

    auto* slider = dynamic_cast<juce::Slider*> (&focused);

    if (slider == nullptr || ! slider->isEnabled())
        return false;

    // Steps of the slider's travel rather than of its values: a logarithmic range moves as
    // evenly from the keyboard as under the mouse, and a fine interval still gets somewhere.
    const std::pair<juce::KeyPress, double> steps[] = {
        { juce::KeyPress (juce::KeyPress::rightKey), 0.01 },   { juce::KeyPress (juce::KeyPress::upKey), 0.01 },
        { juce::KeyPress (juce::KeyPress::leftKey), -0.01 },   { juce::KeyPress (juce::KeyPress::downKey), -0.01 },
        { juce::KeyPress (juce::KeyPress::pageUpKey), 0.1 },   { juce::KeyPress (juce::KeyPress::pageDownKey), -0.1 },
    };

    for (const auto& [stepKey, step] : steps)
    {
        if (key == stepKey)
        {
            // At 0.50 of the travel, Right moves to 0.51; at 0.995, it clamps to 1.0. The
            // synchronous notification updates listeners before the key is consumed.
            const auto proportion = juce::jlimit (0.0, 1.0, slider->valueToProportionOfLength (slider->getValue()) + step);
            slider->setValue (slider->proportionOfLengthToValue (proportion), juce::sendNotificationSync);
            return true;
        }
    }

    return false;
}

} // namespace quorlo
