// X11: the desktop's DPI setting from the X resource database (the root window's
// RESOURCE_MANAGER, where xrdb puts it) and the screen's DPI as the X server reports it.

#include "app/DesktopScale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorlo
{

namespace
{
/** The resource database as the root window holds it, or nothing where it is missing, not
    text, or larger than the program reads.
*/
juce::String resourceDatabase (Display* display)
{
    const auto property = XInternAtom (display, "RESOURCE_MANAGER", True);

    if (property == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char* data = nullptr;

    const auto status = XGetWindowProperty (display, DefaultRootWindow (display), property, 0,
                                            DesktopScale::maximumResourceBytes / 4, False, XA_STRING,
                                            &type, &format, &count, &bytesAfter, &data);

    juce::String text;

    if (status == Success && data != nullptr && type == XA_STRING && format == 8 && bytesAfter == 0)
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

    if (data != nullptr)
        XFree (data);

    return text;
}
} // namespace

DesktopScale::Reading DesktopScale::read()
{
    Reading reading;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return reading;

    reading.resourceDpi = xftDpiIn (resourceDatabase (display));

    const auto screen = DefaultScreen (display);
    const auto widthMM = DisplayWidthMM (display, screen), heightMM = DisplayHeightMM (display, screen);

    if (widthMM > 0 && heightMM > 0)
        reading.serverDpi = (DisplayWidth (display, screen) * 25.4 / widthMM + DisplayHeight (display, screen) * 25.4 / heightMM) / 2.0;

    XCloseDisplay (display);
    return reading;
}

} // namespace quorlo
