#include "support/RealWindowManager.h"
#include "support/SpawnProcess.h"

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
/** Whether the root window names a window manager's check window, as openbox does once it runs. */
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

/** Whether some client, a window manager, holds the root window's substructure redirection.
    Read from the root window's attributes: asking for it would disturb a window manager that
    is starting.
*/
bool managesTheRootWindow (Display* x)
{
    XWindowAttributes root {};
    return XGetWindowAttributes (x, DefaultRootWindow (x), &root) != 0
        && (root.all_event_masks & SubstructureRedirectMask) != 0;
}
} // namespace

RealWindowManager::RealWindowManager (Kind kind)
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return;

    // The system's configuration, so that no configuration of the user running the tests counts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // twm lets the user place by hand a window whose size hints, as it reads them, name no
    // position; JUCE rewrites them without one whenever it hears that its window moved, so
    // now and then that is what twm reads. Here it places such a window by itself.
    if (kind == Kind::twm)
    {
        twmConfig = juce::File::createTempFile (".twmrc");
        twmConfig.replaceWithText ("RandomPlacement\n" + juce::File ("/etc/X11/twm/system.twmrc").loadFileAsString());
    }

    pid = spawnProcess (kind == Kind::twm ? std::vector<std::string> { "twm", "-f", twmConfig.getFullPathName().toStdString() }
                                          : std::vector<std::string> { "openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml" },
                        currentEnvironment(), actions);
    posix_spawn_file_actions_destroy (&actions);

    // Bounded: it announces itself in well under a second, and a failed start ends the wait.
    for (int i = 0; i < 750 && pid > 0 && ! running; ++i)
    {
        if (managesTheRootWindow (x) && (kind == Kind::twm || hasAnnouncedItself (x)))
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
    const juce::ScopeGuard removeConfig { [this] { twmConfig.deleteFile(); } };

    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

} // namespace quorlo::test
