#include "RealWindowManager.h"
#include "SpawnProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorlo::test
{

namespace
{
/** Whether the root window names a window manager's check window, as a running one does. */
bool hasAnnouncedItself (Display* x)
{
    const auto check = XInternAtom (x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    const auto found = XGetWindowProperty (x, DefaultRootWindow (x), check, 0, 1, False, XA_WINDOW,
                                           &type, &format, &count, &remaining, &data) == Success
                       && type == XA_WINDOW && count == 1;

    if (data != nullptr)
        XFree (data);

    return found;
}
} // namespace

RealWindowManager::RealWindowManager()
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return;

    // The system's configuration, so that no configuration of the user running the tests counts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid = spawnProcess ({ "openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml" },
                        currentEnvironment(), actions);
    posix_spawn_file_actions_destroy (&actions);

    // Bounded: it announces itself in well under a second, and a failed start ends the wait.
    for (int i = 0; i < 750 && pid > 0 && ! running; ++i)
    {
        if (hasAnnouncedItself (x))
            running = true;
        else if (::waitpid (pid, nullptr, WNOHANG) == pid)
            pid = -1;
        else
            ::usleep (20 * 1000);
    }

    XCloseDisplay (x);
}

RealWindowManager::~RealWindowManager()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

} // namespace quorlo::test
