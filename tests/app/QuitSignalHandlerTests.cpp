/*
 * Exercises quorlo::QuitSignalHandler with real signals. Each test raises or inspects SIGTERM,
 * then pumps the JUCE message loop so the handler's callback can run. It checks that the callback
 * runs on the message thread, and what the process-wide signal disposition is before, during and
 * after a handler's lifetime.
 */
#include "app/QuitSignalHandler.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
/** Runs the message loop in short slices until the condition holds or the bound is reached. */
template <typename Condition>
bool dispatchUntil (Condition&& condition, int maxSlices = 200)
{
    // The condition is tested before each slice, so at most 200 slices of 10 ms pass. The final
    // call reports whether it held when the loop stopped.
    for (int i = 0; i < maxSlices && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}
} // namespace

TEST (QuitSignalHandler, TermAndIntBothReachTheMessageThreadOnce)
{
    for (const auto signalNumber : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signalNumber);

        int calls = 0;
        auto messageThreadCalls = 0;

        {
            quorlo::QuitSignalHandler handler ([&]
            {
                ++calls;

                if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                    ++messageThreadCalls;
            });
            ASSERT_TRUE (handler.isActive());

            std::raise (signalNumber);
            std::raise (signalNumber);   // two signals before the loop runs make one request

            EXPECT_TRUE (dispatchUntil ([&] { return calls > 0; }));
            // Another 20 ms of dispatch gives a queued second callback time to run before the
            // counts are checked.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        EXPECT_EQ (calls, 1);
        EXPECT_EQ (messageThreadCalls, 1);
    }
}

TEST (QuitSignalHandler, RestoresThePreviousHandlers)
{
    struct sigaction before {};
    sigaction (SIGTERM, nullptr, &before);

    {
        quorlo::QuitSignalHandler handler ([] {});
        struct sigaction during {};
        sigaction (SIGTERM, nullptr, &during);
        EXPECT_NE (during.sa_handler, before.sa_handler);
    }

    struct sigaction after {};
    sigaction (SIGTERM, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}
