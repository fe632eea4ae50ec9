#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace quorlo
{

/** Turns the system's requests to end the program into calls on the message thread, so the
    program can quit in an orderly way and store its settings.

    A request after which the program may go on until it has quit (SIGTERM, SIGINT and SIGHUP
    on Linux; Ctrl+C and Ctrl+Break in the console that started it on Windows) calls
    onQuitRequested. A request after which the system ends the process as soon as the program
    has answered (the Windows session ends, or the console that started the program is closed)
    calls storeNow, which must store everything before it returns; the system may then end
    the process. Only one may exist at a time.
*/
class QuitSignalHandler
{
public:
    QuitSignalHandler (std::function<void()> onQuitRequested, std::function<void()> storeNow);
    ~QuitSignalHandler();

    /** Success when the handlers are installed; otherwise why they are not. */
    juce::Result getResult() const;

private:
    class Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalHandler)
};

} // namespace quorlo
