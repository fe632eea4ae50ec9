/*
 * The signal handler writes one byte into a non-blocking pipe whose write end sits in a
 * process-wide atomic. The message loop watches the read end, and drainPipe calls the quit
 * function there. The constructor installs the handlers only when no other instance holds the
 * pipe, and keeps the previous actions so the destructor can restore them.
 */
#include "app/QuitSignalHandler.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorlo
{

namespace
{
std::atomic<int> signalPipeWriteEnd { -1 };
}

void QuitSignalHandler::handleSignal (int)
{
    // write may change errno, and the interrupted code may still depend on it.
    const auto savedErrno = errno;
    const auto fd = signalPipeWriteEnd.load();

    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }

    errno = savedErrno;
}

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
    jassert (signalPipeWriteEnd.load() < 0);

    int fds[2];

    // With O_NONBLOCK, a full pipe never blocks the handler, and the drain loop ends once the pipe
    // is empty.
    if (signalPipeWriteEnd.load() >= 0 || ::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = fds[0];
    writeEnd = fds[1];
    signalPipeWriteEnd = writeEnd;

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drainPipe(); });

    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &action, &previousActions[i]);
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (! isActive())
        return;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &previousActions[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    signalPipeWriteEnd = -1;

    ::close (readEnd);
    ::close (writeEnd);
}

void QuitSignalHandler::drainPipe()
{
    char buffer[16];
    bool received = false;

    // A burst of signals leaves several bytes, yet gives only one call.
    while (::read (readEnd, buffer, sizeof (buffer)) > 0)
        received = true;

    if (received && onQuit != nullptr)
        onQuit();
}

} // namespace quorlo
