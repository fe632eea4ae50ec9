#pragma once

#include "placement/native/XErrorTrap_x11.h"

namespace quorlo::test
{

/** JUCE installs its X error handler only in a JUCE application; a test binary keeps
    Xlib's default one, which ends the process on harmless errors (a window property
    without a window manager, say). Windows and dialogs in tests need a handler that
    answers them, as the program's own does: the program's X error trap, set for the rest
    of the test binary (lifted after JUCE has closed its display).
*/
inline void ignoreXErrors()
{
    static const XErrorTrap trap (nullptr);
}

} // namespace quorlo::test
