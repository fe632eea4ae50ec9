/*
 * Starts a program under test with HOME replaced by a test folder and its output appended to a log
 * file in that folder. isRunning() reaps the child without blocking and records its exit status,
 * which stop() and waitForExit() then return. Windows are found with xdotool by pid and exact
 * title, and their geometry is read through xdotool. The client area's position comes from a short
 * Xlib connection. Waiting methods poll with bounds and kill the program outright when it does not
 * end in time.
 */
#include "support/ProgramUnderTest.h"
#include "support/SpawnProcess.h"
#include "placement/native/XErrorTrap_x11.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace quorlo::test
{

namespace
{
// Checks before sleeping, so a condition that already holds returns at once. It returns false only
// after a failing check past the deadline, with 50 ms between checks.
template <typename Check>
bool pollFor (int timeoutMs, Check&& check)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (check())
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (50);
    }
}
} // namespace

ProgramUnderTest::ProgramUnderTest (const juce::File& homeFolder, const juce::StringArray& command)
    : home (homeFolder),
      logFile (homeFolder.getChildFile (juce::File (command[0]).getFileName() + ".log"))
{
    home.createDirectory();

    std::vector<std::string> environment;

    // The rfind with position 0 is a prefix test; every HOME entry is dropped so only the new one
    // remains.
    for (auto& e : currentEnvironment())
        if (e.rfind ("HOME=", 0) != 0)
            environment.push_back (e);

    environment.push_back ("HOME=" + home.getFullPathName().toStdString());

    std::vector<std::string> arguments;

    for (auto& c : command)
        arguments.push_back (c.toStdString());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Appending keeps the output of earlier runs that used the same home folder.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    pid = spawnProcess (arguments, environment, actions);

    posix_spawn_file_actions_destroy (&actions);
}

ProgramUnderTest::~ProgramUnderTest()
{
    // isRunning reaps a child that has already exited, so only a live one is killed and waited
    // for.
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

bool ProgramUnderTest::isRunning()
{
    if (pid <= 0)
        return false;

    int status = 0;

    // The child is reaped once. A signal death records -1, and pid becomes -1 so later calls
    // return false without calling waitpid.
    if (::waitpid (pid, &status, WNOHANG) == pid)
    {
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        pid = -1;
        return false;
    }

    return true;
}

juce::String ProgramUnderTest::run (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;

    // When the command cannot start, the result is an empty string.
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    // All output is read before waiting, so the timeout bounds only the wait after output ends.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return output;
}

juce::StringArray ProgramUnderTest::findWindows (const juce::String& title) const
{
    if (pid <= 0)
        return {};

    // The title is used as a regular expression anchored at both ends, so "Main" does not match
    // "Main 2"; --pid keeps other programs' windows out.
    const auto output = run ({ "xdotool", "search", "--all", "--onlyvisible",
                               "--pid", juce::String (pid), "--name", "^" + title + "$" });
    return juce::StringArray::fromLines (output.trim());
}

juce::StringArray ProgramUnderTest::waitForWindows (const juce::String& title, int timeoutMs, int minimumCount) const
{
    juce::StringArray found;
    pollFor (timeoutMs, [&]
    {
        found = findWindows (title);
        // Blank entries are dropped so they never count toward minimumCount.
        found.removeEmptyStrings();
        return found.size() >= minimumCount;
    });
    return found;
}

juce::String ProgramUnderTest::waitForWindow (const juce::String& title, int timeoutMs) const
{
    // JUCE's StringArray returns an empty string for an index out of range, so a timeout yields
    // "".
    return waitForWindows (title, timeoutMs)[0];
}

juce::Rectangle<int> ProgramUnderTest::getWindowBounds (const juce::String& windowId)
{
    // The --shell output is in KEY=value lines, for example "X=10". A missing key reads as 0.
    const auto lines = juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", windowId }));
    juce::StringPairArray values;

    for (auto& line : lines)
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { values["X"].getIntValue(), values["Y"].getIntValue(),
             values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

std::optional<juce::Point<int>> ProgramUnderTest::getClientAreaPosition (const juce::String& windowId)
{
    // Opens a connection of its own and closes it before returning, whatever the outcome.
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return std::nullopt;

    int rootX = 0, rootY = 0;
    bool translated = false;

    {
        const quorlo::XErrorTrap trap (x);   // the window may have gone
        ::Window child = 0;
        // The window id is the decimal string from xdotool. Translating its (0, 0) gives the
        // client area's top-left in root coordinates, whatever frame holds it.
        translated = XTranslateCoordinates (x, (::Window) windowId.getLargeIntValue(), DefaultRootWindow (x),
                                            0, 0, &rootX, &rootY, &child) != 0;
    }

    XCloseDisplay (x);

    if (! translated)
        return std::nullopt;

    return juce::Point<int> (rootX, rootY);
}

int ProgramUnderTest::stop (int signalNumber, int timeoutMs)
{
    // When the program has already ended, the status recorded when it was reaped is returned.
    if (! isRunning())
        return exitStatus;

    ::kill (pid, signalNumber);
    return waitForExit (timeoutMs);
}

int ProgramUnderTest::waitForExit (int timeoutMs)
{
    // On a timeout the program is killed and reaped, and -1 is returned.
    if (pollFor (timeoutMs, [this] { return ! isRunning(); }))
        return exitStatus;

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    pid = -1;
    return -1;
}

juce::File ProgramUnderTest::getSettingsFile() const
{
    // The settings file sits under the private home folder, so each test gets its own settings.
    return home.getChildFile (".Quorlo").getChildFile ("Quorlo.settings");
}

} // namespace quorlo::test
