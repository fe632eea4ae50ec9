// Windows: the window system scales a program that declares itself DPI aware (the program's
// manifest does, per monitor), and JUCE takes each monitor's scale from it.

#include "app/DesktopScale.h"

namespace quorlo
{

DesktopScale::Reading DesktopScale::read()
{
    Reading reading;
    reading.scaledByWindowSystem = true;
    return reading;
}

} // namespace quorlo
