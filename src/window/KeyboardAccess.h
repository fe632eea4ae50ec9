#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo
{

/** What the window's keys do beyond JUCE's own handling: the keys that open the menus, the
    way shortcuts are written in them, and the keys of a focused control (Space presses a
    button, the arrows move a slider by a step of its travel).
*/
class KeyboardAccess : public juce::KeyListener
{
public:
    KeyboardAccess() = default;

    /** Hears the keys of every button and slider inside the component (before the control
        itself does) and carries them out as controlKeyPressed says.
    */
    void attachTo (juce::Component& root);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    /** The menu that a key opens: F10 the first one, Alt and a menu's first letter that menu;
        -1 for any other key.
    */
    static int menuIndexForKey (const juce::KeyPress& key, const juce::StringArray& menuNames);

    /** A shortcut written as the desktop writes it: "Ctrl+E", "Ctrl+Shift+S", "F10". */
    static juce::String shortcutText (const juce::KeyPress& key);

    /** Writes the shortcut of each command item of a menu in the desktop's way (JUCE would
        write "ctrl + E"), the first key of the command where it has several.
    */
    static void writeShortcutsAsTheDesktopDoes (juce::PopupMenu& menu);

    /** Carries out a key on a control before the control itself hears it; whether it did:
        Space clicks a button (Return already does), and the arrow keys move a slider by a
        hundredth of its travel (Page Up and Down by a tenth), wherever its range puts its
        values and however fine its interval. A slider's value is typed in its text box, the
        next stop of Tab.
    */
    static bool controlKeyPressed (juce::Component& focused, const juce::KeyPress& key);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardAccess)
};

} // namespace quorlo
