#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>
#include <iterator>

namespace quorlo
{

/** Turns SIGTERM, SIGINT and SIGHUP into a call on the message thread.

    The signal handler only writes a byte into a pipe; the message loop watches the pipe's
    other end and calls the given function there, so the program can quit in an orderly way
    (and store its settings) when the system asks it to end, the user presses Ctrl+C or the
    terminal that started it is closed. Only one may exist at a time.
*/
class QuitSignalHandler
{
public:
    explicit QuitSignalHandler (std::function<void()> onQuitRequested);
    ~QuitSignalHandler();

    /** True when the handlers are installed. */
    bool isActive() const noexcept { return readEnd >= 0; }

private:
    static void handleSignal (int signalNumber);
    void drainPipe();

    static constexpr int handledSignals[] { SIGTERM, SIGINT, SIGHUP };

    std::function<void()> onQuit;
    int readEnd = -1, writeEnd = -1;
    struct sigaction previousActions[std::size (handledSignals)] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalHandler)
};

} // namespace quorlo
