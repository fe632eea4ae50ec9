/*
 * Checks on Windows that the handler's window, found by its class name, answers the session-end
 * query with TRUE. When the session really ends it stores once, on the message thread, before
 * WM_ENDSESSION returns, and it stores nothing if the end is called off. It never quits, and the
 * window is gone once the handler is destroyed.
 */
#include "quit/QuitSignalHandler.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
struct Calls
{
    int quit = 0, store = 0, onMessageThread = 0;

    // The lambda holds this and the counter by reference, so it must not outlive the Calls it came
    // from.
    std::function<void()> counting (int& counter)
    {
        return [this, &counter]
        {
            ++counter;

            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++onMessageThread;
        };
    }
};
} // namespace

TEST (QuitSignalHandler, TheSessionsEndStoresEverythingBeforeItIsAnswered)
{
    struct Case { const char* what; WPARAM ending; int stores; };
    const Case cases[] = {
        { "the session ends", TRUE, 1 },
        { "the end was called off", FALSE, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Calls calls;
        quorlo::QuitSignalHandler handler (calls.counting (calls.quit), calls.counting (calls.store));

        const auto window = FindWindowW (L"QuorloSessionEnd", nullptr);
        ASSERT_NE (window, nullptr);

        EXPECT_EQ (SendMessageW (window, WM_QUERYENDSESSION, 0, 0), TRUE);
        SendMessageW (window, WM_ENDSESSION, c.ending, 0);
        EXPECT_EQ (calls.store, c.stores);   // stored already when the message was answered

        SendMessageW (window, WM_ENDSESSION, c.ending, 0);
        EXPECT_EQ (calls.store, c.stores);   // and only once
        EXPECT_EQ (calls.onMessageThread, c.stores);
        EXPECT_EQ (calls.quit, 0);
    }

    EXPECT_EQ (FindWindowW (L"QuorloSessionEnd", nullptr), nullptr);
}
