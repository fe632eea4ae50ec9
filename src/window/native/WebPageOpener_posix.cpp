#include "window/WebPageOpener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace quorlo
{

/** JUCE's own launch reports only that it could start a shell, so the openers it would try
    run here in a shell of our own whose end is waited for on a thread: one that ends with
    an error status means none of them opened the page. The address goes to the shell as an
    argument, never as part of its script. A browser that a starter runs in the foreground is
    waited for until it ends, on that thread alone.
*/
void WebPageOpener::launch (const juce::String& address, std::function<void (const juce::Result&)> onFailed)
{
    static const char* const script =
        "for opener in xdg-open sensible-browser x-www-browser; do"
        " command -v \"$opener\" > /dev/null 2>&1 && \"$opener\" \"$1\" && exit 0;"
        " done; exit 1";

    const char* const argv[] = { "sh", "-c", script, "sh", address.toRawUTF8(), nullptr };

    // The browser may run on after the program: it takes none of the program's files (the
    // audio device, the display's connection), and a Ctrl+C for the program is not its.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t child = -1;
    const auto spawned = posix_spawn (&child, "/bin/sh", &actions, &attributes,
                                      const_cast<char* const*> (argv), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        onFailed (juce::Result::fail ("no shell started (" + juce::String (std::strerror (spawned)) + ")"));
        return;
    }

    std::thread ([child, onFailed = std::move (onFailed)]
    {
        int status = 0;

        while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}

        if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            return;

        const auto reason = WIFEXITED (status) ? "no opener took it (xdg-open, sensible-browser, x-www-browser)"
                                               : "its opener was ended by signal " + juce::String (WTERMSIG (status));

        juce::MessageManager::callAsync ([onFailed, reason] { onFailed (juce::Result::fail (reason)); });
    }).detach();
}

} // namespace quorlo
