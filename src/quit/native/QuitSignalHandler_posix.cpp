/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of onQuit on the message thread through a pipe: the
 * signal handler writes one byte to the pipe's non-blocking write end, kept in a global atomic,
 * and JUCE's Linux event loop, watching the read end, drains it and calls onQuit there.
 */
#include "quit/QuitSignalHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace quorlo
{

namespace
{
std::atomic<int> signalPipeWriteEnd { -1 };

void handleSignal (int)
{
    // The interrupted code may read errno, and write can change it.
    const auto savedErrno = errno;
    // Is -1 while no handler is active; then nothing is written.
    const auto fd = signalPipeWriteEnd.load();

    if (fd >= 0)
    {
        const char byte = 1;
        // The write end is non-blocking: on a full pipe the write fails instead of hanging the
        // handler, and bytes already in the pipe still wake the loop.
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }

    errno = savedErrno;
}

constexpr int handledSignals[] { SIGTERM, SIGINT, SIGHUP };
} // namespace

/** The signal handler only writes a byte into a pipe; the message loop watches the pipe's
    other end and calls the quit function there. The process goes on after each of these
    signals, so the program always quits through its message loop.
*/
class QuitSignalHandler::Native
{
public:
    explicit Native (std::function<void()> onQuitRequested)
        : onQuit (std::move (onQuitRequested))
    {
        jassert (signalPipeWriteEnd.load() < 0);

        // A second Native then fails and keeps readEnd at -1, so its destructor undoes nothing.
        if (signalPipeWriteEnd.load() >= 0)
        {
            failure = "another handler has them";
            return;
        }

        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            failure = "no pipe for them (" + juce::String (std::strerror (errno)) + ")";
            return;
        }

        readEnd = fds[0];
        writeEnd = fds[1];
        // Published before the handlers go in, so a signal that comes right after sigaction finds
        // the pipe.
        signalPipeWriteEnd = writeEnd;

        juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drainPipe(); });

        struct sigaction action {};
        action.sa_handler = handleSignal;
        sigemptyset (&action.sa_mask);
        // System calls that the signal interrupts resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;

        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], &action, &previousActions[i]);
    }

    ~Native()
    {
        if (! isActive())
            return;

        // Old actions come back before the fd is cleared and closed, so no handler writes to a
        // closed pipe.
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], &previousActions[i], nullptr);

        juce::LinuxEventLoop::unregisterFdCallback (readEnd);
        signalPipeWriteEnd = -1;

        ::close (readEnd);
        ::close (writeEnd);
    }

    bool isActive() const noexcept { return readEnd >= 0; }

    juce::Result getResult() const
    {
        return isActive() ? juce::Result::ok() : juce::Result::fail ("The quit signals are not handled: " + failure + ".");
    }

private:
    void drainPipe()
    {
        char buffer[16];
        bool received = false;

        // Reads until the non-blocking pipe is empty: several signals in a row make one onQuit
        // call.
        while (::read (readEnd, buffer, sizeof (buffer)) > 0)
            received = true;

        if (received && onQuit != nullptr)
            onQuit();
    }

    std::function<void()> onQuit;
    juce::String failure;
    int readEnd = -1, writeEnd = -1;
    // Indexed like handledSignals.
    struct sigaction previousActions[std::size (handledSignals)] {};

    JUCE_DECLARE_NON_COPYABLE (Native)
};

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitRequested, std::function<void()>)
    : native (std::make_unique<Native> (std::move (onQuitRequested)))
{
}

QuitSignalHandler::~QuitSignalHandler() = default;

juce::Result QuitSignalHandler::getResult() const  { return native->getResult(); }

} // namespace quorlo
