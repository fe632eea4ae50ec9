#pragma once

#include <sys/types.h>

namespace quorlo::test
{

/** A real window manager (openbox) on the test's X display, for as long as it exists: it frames
    the program's windows, places them by their frames and moves them as a user's drag would.

    It is waited for, with a bound, until it has announced itself on the root window
    (_NET_SUPPORTING_WM_CHECK), and stopped when this goes. It takes charge of every window on
    the display, so give it a display of the test's own (PrivateDisplay), created before it.
*/
class RealWindowManager
{
public:
    RealWindowManager();
    ~RealWindowManager();

    RealWindowManager (const RealWindowManager&) = delete;
    RealWindowManager& operator= (const RealWindowManager&) = delete;

    bool isRunning() const noexcept { return running; }

private:
    pid_t pid = -1;
    bool running = false;
};

} // namespace quorlo::test
