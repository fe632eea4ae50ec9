#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <sys/types.h>

namespace quorlo::test
{

/** The built program, started as a user would start it, with its own home folder.

    It inherits the test's environment (DISPLAY, JACK_DEFAULT_SERVER) with HOME replaced, so
    its settings file lives in the given folder. Its output goes to a log file there, named
    after the program. The destructor kills it if it is still running. Another command (a
    helper program of the tests) can be given instead of the built program.
*/
class ProgramUnderTest
{
public:
    explicit ProgramUnderTest (const juce::File& homeFolder,
                               const juce::StringArray& command = { QUORLO_APP_PATH });
    ~ProgramUnderTest();

    bool isRunning();

    /** The ids of the program's visible top-level windows with this exact title. */
    juce::StringArray findWindows (const juce::String& title) const;

    /** Waits, polling with a bound, until at least minimumCount visible windows with this title
        exist; their ids. */
    juce::StringArray waitForWindows (const juce::String& title, int timeoutMs = 20000, int minimumCount = 1) const;

    /** The first window that waitForWindows finds, or empty. */
    juce::String waitForWindow (const juce::String& title, int timeoutMs = 20000) const;

    /** A window's position and size on the screen. */
    static juce::Rectangle<int> getWindowBounds (const juce::String& windowId);

    /** Where a window's client area stands on the screen, as the X server has it: the window's
        origin translated to the root window, inside whatever frame a window manager has put
        around it. Nothing when there is no such window.
    */
    static std::optional<juce::Point<int>> getClientAreaPosition (const juce::String& windowId);

    /** Sends a signal and waits, with a bound, for the program to end. Returns its exit
        code, or -1 when it did not exit normally in time (it is then killed).
    */
    int stop (int signalNumber, int timeoutMs = 20000);

    /** Waits, with a bound, for the program to end by itself. Returns its exit code, or -1 when
        it did not exit normally in time (it is then killed).
    */
    int waitForExit (int timeoutMs = 20000);

    /** The settings file that this home folder gives the program. */
    juce::File getSettingsFile() const;

    juce::String getLog() const { return logFile.loadFileAsString(); }

    /** Runs a command and returns its standard output. */
    static juce::String run (const juce::StringArray& command, int timeoutMs = 10000);

private:
    juce::File home, logFile;
    pid_t pid = -1;
    int exitStatus = -1;
};

/** A fresh home folder with a unique name, removed with everything in it when it goes. */
struct TemporaryHome
{
    explicit TemporaryHome (const juce::String& prefix = "quorlo-home")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile (prefix + "-" + juce::String (juce::Time::currentTimeMillis())
                                                    + "-" + juce::String (juce::Random().nextInt (1 << 30)),
                                                {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryHome() { folder.deleteRecursively(); }

    const juce::File folder;
};

} // namespace quorlo::test
