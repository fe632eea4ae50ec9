#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quorlo::test
{

/** Dispatches messages on this (the message) thread until the condition holds or the
    time limit has passed; returns whether the condition holds. The limit only bounds a
    failing test: a passing one returns as soon as its messages have been handled.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Handles every message that is already queued (a marker message posted last comes back). */
inline void flushMessages()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    pumpMessagesUntil ([&done] { return done; });
}

} // namespace quorlo::test
