/*
 * Starts a private Xvfb server that reports its display number through a pipe. The constructor
 * reads that number up to a newline and points DISPLAY at it, keeping any earlier value. The
 * destructor puts DISPLAY back and ends the server.
 */
#include "support/PrivateDisplay.h"
#include "support/SpawnProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorlo::test
{

PrivateDisplay::PrivateDisplay (int width, int height, int dpi)
{
    int fds[2];

    // When no pipe can be made, pid stays -1 and the display counts as not running.
    if (::pipe (fds) != 0)
        return;

    // The server writes its display number into the pipe once it accepts clients.
    const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    // The child inherits the write end, and Xvfb is told its descriptor number.
    const auto fdText = std::to_string (fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child closes the read end, so only the parent reads.
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> command { "Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp" };

    if (dpi > 0)
        command.insert (command.end(), { "-dpi", std::to_string (dpi) });

    pid = spawnProcess (command, currentEnvironment(), actions);

    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    std::string number;

    for (;;)
    {
        pollfd p { fds[0], POLLIN, 0 };

        if (pid <= 0 || ::poll (&p, 1, 15000) <= 0)   // bounded: the server is up in well under that
            break;

        char c = 0;

        // A newline ends the number; end of file or an error stops the read early.
        if (::read (fds[0], &c, 1) != 1 || c == '\n')
            break;

        number += c;
    }

    ::close (fds[0]);

    // With no number, DISPLAY is left untouched; a spawned server is still ended by the
    // destructor.
    if (number.empty())
        return;

    display = ":" + number;

    if (const char* previous = std::getenv ("DISPLAY"))
    {
        hadPreviousDisplay = true;
        previousDisplay = previous;
    }

    ::setenv ("DISPLAY", display.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    // DISPLAY is restored only if it was changed, which happened only when a number was read.
    if (! display.empty())
    {
        if (hadPreviousDisplay)
            ::setenv ("DISPLAY", previousDisplay.c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

    // waitpid after SIGTERM reaps the server, so no zombie remains.
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

} // namespace quorlo::test
