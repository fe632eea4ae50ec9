#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quorlo
{

/** Opens web pages (the help links) in the user's browser. Where no browser opens the page,
    the address is shown in a box that the user can copy it from, so the page can still be
    reached.
*/
class WebPageOpener
{
public:
    /** Opens the address in the default browser. If none takes it (now, or once the
        browser's starter has given up), shows the address box on the message thread and
        logs why the page did not open.
    */
    static void open (const juce::String& address);

    /** Shows the box: the address, selected in a read-only field, a "Copy" button that puts
        it on the clipboard and an "OK" button; either closes it. Returns the box, which
        deletes itself when closed.
    */
    static juce::AlertWindow* showAddressBox (const juce::String& address);

    /** The platform's part: hands the address to the system's browser, and calls onFailed
        on the message thread, with the reason, when no browser took it.
    */
    static void launch (const juce::String& address, std::function<void (const juce::Result&)> onFailed);
};

} // namespace quorlo
