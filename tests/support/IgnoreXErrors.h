#pragma once

#include <dlfcn.h>

namespace quorlo::test
{

/** JUCE installs its X error handler only in a JUCE application; a test binary keeps
    Xlib's default one, which ends the process on harmless errors (a window property
    without a window manager, say). Windows and dialogs in tests need a handler that
    ignores them, as the program's own does.
*/
inline void ignoreXErrors()
{
    static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });

        return true;
    }();

    (void) installed;
}

} // namespace quorlo::test
