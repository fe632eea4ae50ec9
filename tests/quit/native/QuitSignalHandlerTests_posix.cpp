/*
 * Checks the POSIX quit signal handler in three ways. SIGTERM, SIGINT and SIGHUP, each raised
 * twice, must reach the first callback once and on the message thread. The earlier handlers must
 * be back after it is destroyed. When no pipe can be opened, it must report why. Signals are
 * raised in-process, so the callback only runs once the JUCE message loop is pumped.
 */
#include "quit/QuitSignalHandler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace
{
/** Runs the message loop in short slices until the condition holds or the bound is reached. */
template <typename Condition>
bool dispatchUntil (Condition&& condition, int maxSlices = 200)
{
    // The condition is checked before each slice, so one that already holds runs no slice; the
    // defaults bound the wait at 200 slices of 10 ms.
    for (int i = 0; i < maxSlices && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Evaluated again so that a condition that became true in the last slice still counts.
    return condition();
}
} // namespace

TEST (QuitSignalHandler, TermIntAndHangUpEachReachTheMessageThreadOnce)
{
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);

        int calls = 0;
        // Counted apart from all calls, so a call made on any other thread makes the two counts
        // differ.
        auto messageThreadCalls = 0;

        {
            quorlo::QuitSignalHandler handler ([&]
            {
                ++calls;

                if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                    ++messageThreadCalls;
            },
            [] {});
            ASSERT_TRUE (handler.getResult().wasOk()) << handler.getResult().getErrorMessage();

            std::raise (signalNumber);
            std::raise (signalNumber);   // two signals before the loop runs make one request

            EXPECT_TRUE (dispatchUntil ([&] { return calls > 0; }));
            // After the first call, a further 20 ms of dispatch gives a duplicate request time to
            // arrive before the counts are read.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        EXPECT_EQ (calls, 1);
        EXPECT_EQ (messageThreadCalls, 1);
    }
}

TEST (QuitSignalHandler, RestoresThePreviousHandlers)
{
    const int signals[] { SIGTERM, SIGINT, SIGHUP };
    struct sigaction before[3] {}, during[3] {}, after[3] {};

    for (int i = 0; i < 3; ++i)
        sigaction (signals[i], nullptr, &before[i]);

    {
        quorlo::QuitSignalHandler handler ([] {}, [] {});

        for (int i = 0; i < 3; ++i)
            sigaction (signals[i], nullptr, &during[i]);
    }

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (signals[i]);
        sigaction (signals[i], nullptr, &after[i]);
        // Without this, the restore check would also pass for a handler that installed nothing.
        EXPECT_NE (during[i].sa_handler, before[i].sa_handler);
        EXPECT_EQ (after[i].sa_handler, before[i].sa_handler);
    }
}

TEST (QuitSignalHandler, SaysWhyItHandlesNothingWhenItHasNoPipe)
{
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &previous), 0);
    auto none = previous;
    // Only the soft limit drops, so the later setrlimit with previous can raise it again.
    none.rlim_cur = 0;   // no new file may be opened, so no pipe either
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &none), 0);

    auto result = juce::Result::ok();

    {
        // The result is copied out so the limit is restored before anything is checked.
        quorlo::QuitSignalHandler handler ([] {}, [] {});
        result = handler.getResult();
    }

    setrlimit (RLIMIT_NOFILE, &previous);
    // EMFILE is the errno for a process at its open-file limit.
    EXPECT_EQ (result.getErrorMessage(), "The quit signals are not handled: no pipe for them (" + juce::String (std::strerror (EMFILE)) + ").");

    quorlo::QuitSignalHandler handler ([] {}, [] {});
    EXPECT_TRUE (handler.getResult().wasOk());
}
