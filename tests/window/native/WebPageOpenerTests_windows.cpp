#include "support/MessagePump.h"
#include "window/WebPageOpener.h"

#include <gtest/gtest.h>

// An address that no program on the system takes: the shell says so at once, and the
// program shows the address instead of failing in silence.
TEST (WebPageOpener, AnAddressNoProgramTakesIsReportedAsFailed)
{
    int failures = 0;
    quorlo::WebPageOpener::launch ("quorlo-test-no-such-scheme://www.example.com/help", [&] (const juce::Result&) { ++failures; });
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return failures > 0; }));
    quorlo::test::flushMessages();
    EXPECT_EQ (failures, 1);
}
