/*
 * Hands an address to the platform's launch. On failure it logs the reason and shows a modal box
 * holding the address for copying.
 */
#include "window/WebPageOpener.h"

namespace quorlo
{

void WebPageOpener::open (const juce::String& address)
{
    // The address is captured by value because the failure callback may run after open has
    // returned.
    launch (address, [address] (const juce::Result& failure)
    {
        juce::Logger::writeToLog ("The web page " + address + " did not open: " + failure.getErrorMessage());
        showAddressBox (address);
    });
}

juce::AlertWindow* WebPageOpener::showAddressBox (const juce::String& address)
{
    auto* box = new juce::AlertWindow ("No web browser",
                                       "No web browser opened this page. Its address, to copy into one:",
                                       juce::MessageBoxIconType::InfoIcon);
    box->addTextEditor ("address", address);

    auto* field = box->getTextEditor ("address");
    field->setReadOnly (true);
    field->setCaretVisible (true);   // the keys that select and copy work in it

    enum { closed = 0, copy = 1 };
    box->addButton ("Copy", copy);
    box->addButton ("OK", closed, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    // The final true deletes the box when it is dismissed; the callback gets the value of the
    // button that was pressed.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([address] (int result)
    {
        if (result == copy)
            juce::SystemClipboard::copyTextToClipboard (address);
    }), true);

    // Focus and selection are set once the box is modal, so the copy keys act on the address
    // straight away.
    field->grabKeyboardFocus();
    field->selectAll();
    return box;
}

} // namespace quorlo
