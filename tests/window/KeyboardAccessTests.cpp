/*
 * Tests KeyboardAccess's two functions of a KeyPress. shortcutText renders a shortcut in the
 * desktop's Modifier+Key form, and menuIndexForKey maps F10 or Alt plus a letter to an index into
 * a list of menu titles, or to -1.
 */
#include <gtest/gtest.h>
#include "window/KeyboardAccess.h"

using quorlo::KeyboardAccess;

TEST (KeyboardAccess, ShortcutsAreWrittenAsTheDesktopWritesThem)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;

    // Modifiers come out in the order Ctrl, Alt, Shift, and letters are upper-cased. Named keys
    // are spelled out, as "Page Down" and "Enter", and an empty KeyPress gives an empty string.
    const std::pair<K, const char*> cases[] {
        { K ('e', M::ctrlModifier, 0),                                   "Ctrl+E" },
        { K ('E', M::ctrlModifier, 0),                                   "Ctrl+E" },
        { K ('s', M::ctrlModifier | M::shiftModifier, 0),                "Ctrl+Shift+S" },
        { K ('q', M::ctrlModifier | M::altModifier | M::shiftModifier, 0), "Ctrl+Alt+Shift+Q" },
        { K (K::F4Key, M::altModifier, 0),                               "Alt+F4" },
        { K (K::F10Key),                                                 "F10" },
        { K (K::deleteKey, M::ctrlModifier, 0),                          "Ctrl+Delete" },
        { K (K::pageDownKey, M::shiftModifier, 0),                       "Shift+Page Down" },
        { K (K::spaceKey),                                               "Space" },
        { K (K::returnKey, M::altModifier, 0),                           "Alt+Enter" },
        { K ('1', M::ctrlModifier, 0),                                   "Ctrl+1" },
        { K ('/', M::ctrlModifier, 0),                                   "Ctrl+/" },
        { K(),                                                           "" },
    };

    // The key's own description is appended to each failure, so the failing case can be told
    // apart.
    for (const auto& [key, text] : cases)
        EXPECT_EQ (KeyboardAccess::shortcutText (key), juce::String (text)) << key.getTextDescription();
}

TEST (KeyboardAccess, F10OpensTheFirstMenuAndAltWithAMenusFirstLetterThatMenu)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;
    const juce::StringArray menus { "File", "Help" };

    // Only F10 with no modifier, and Alt alone with a letter, are accepted. The letter matches a
    // title's first letter in either case. Any extra modifier, a bare letter, Shift+F10, F9 or
    // Alt+Space gives -1.
    const std::pair<K, int> cases[] {
        { K (K::F10Key),                                  0 },
        { K ('f', M::altModifier, 'f'),                   0 },
        { K ('F', M::altModifier, 'F'),                   0 },
        { K ('h', M::altModifier, 'h'),                   1 },
        { K ('x', M::altModifier, 'x'),                   -1 },   // no such menu
        { K ('f', M::ctrlModifier, 0),                    -1 },
        { K ('f', M::altModifier | M::shiftModifier, 0),  -1 },
        { K ('f', M::altModifier | M::ctrlModifier, 0),   -1 },
        { K ('f', 0, 'f'),                                -1 },   // typing
        { K (K::F10Key, M::shiftModifier, 0),             -1 },
        { K (K::F9Key),                                   -1 },
        { K (K::spaceKey, M::altModifier, 0),             -1 },   // the window manager's menu
    };

    for (const auto& [key, index] : cases)
        EXPECT_EQ (KeyboardAccess::menuIndexForKey (key, menus), index) << key.getTextDescription();

    // With no menus, even F10 has nothing to open.
    EXPECT_EQ (KeyboardAccess::menuIndexForKey (K (K::F10Key), {}), -1);
}
