#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quorlo
{

/** How large the desktop draws things, so that the window is as large and as sharp as the
    rest of the screen.

    X11 desktops state their scale in the X resource database (Xft.dpi, which KDE, Xfce and
    most others set: 192 for a screen at twice the size), and the X server has a DPI of its
    own. JUCE reads neither for a scale (it reads GNOME's scaling factor, and a monitor's
    DPI only under some window managers and where GNOME's setting is absent), so the program
    reads them itself and tells JUCE the missing factor as its global scale. Windows scales
    a program that declares itself DPI aware on its own, and JUCE follows it there.

    Each platform reads its desktop in its own file; the arithmetic is the same everywhere.
*/
class DesktopScale
{
public:
    /** What the desktop says about its scale. */
    struct Reading
    {
        /** The desktop's DPI setting (Xft.dpi in the X resource database), if set. */
        std::optional<double> resourceDpi;

        /** The DPI of the screen as the window system reports it, if it does. */
        std::optional<double> serverDpi;

        /** True where the window system scales programs itself and JUCE follows it. */
        bool scaledByWindowSystem = false;
    };

    /** This desktop's reading (each platform's own). */
    static Reading read();

    /** The scale that a DPI asks for, in the steps a user sees as sharp: quarters (1, 1.25,
        1.5, ...), never below 1 nor above maximumScale. A DPI that is no number, or none a
        screen has, asks for nothing.
    */
    static std::optional<double> scaleForDpi (double dpi);

    /** The desktop's scale: that of its DPI setting, else that of the screen's DPI, else 1. */
    static double desktopScale (const Reading& reading);

    /** The largest step, no larger than the wanted scale, at which a window of the smallest
        size still fits a screen of this size (in device pixels); 1 at the least.
    */
    static double fittedScale (double wanted, juce::Point<int> screenSize, juce::Point<int> smallestWindow);

    /** The global scale factor that gives the wanted scale on a display that JUCE scales by
        juceScale already, where JUCE's own guess from the display's DPI would be the
        rounding of dpi / 96.

        A scale of JUCE's that is not that guess comes from the desktop's own setting
        (GNOME's scaling factor) and is kept; one that is the guess gives way to the wanted
        scale. Where the window system scales programs itself nothing is added.
    */
    static double globalFactor (const Reading& reading, double wanted, double juceScale, double juceDpi);

    /** Reads the desktop and sets JUCE's global scale factor to match, for a window that
        must still fit the main display at its smallest size (in logical pixels).
    */
    static void apply (juce::Point<int> smallestWindow);

    /** Resource databases larger than this are not read. */
    static constexpr int maximumResourceBytes = 1 << 20;

    static constexpr double maximumScale = 4.0;

    /** Xft.dpi in the text of an X resource database ("name:\tvalue" lines); nothing where it
        is not set, or not set to a number.
    */
    static std::optional<double> xftDpiIn (const juce::String& resources);
};

} // namespace quorlo
