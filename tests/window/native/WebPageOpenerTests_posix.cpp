/*
 * Checks that when PATH holds only an empty scratch folder, so no opener program can be found,
 * WebPageOpener::open shows the address in an alert named "No web browser" and writes exactly one
 * log line giving the reason.
 */
#include "support/AudioDeviceChoice.h"
#include "support/IgnoreXErrors.h"
#include "support/MessagePump.h"
#include "support/ScopedProgramLog.h"
#include "support/ScratchFiles.h"
#include "window/WebPageOpener.h"

#include <gtest/gtest.h>

namespace
{
juce::AlertWindow* findAddressBox()
{
    // Looks for the alert among the desktop's top-level components by type and name, and returns
    // null while it is not open.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (box->getName() == "No web browser")
                return box;

    return nullptr;
}
} // namespace

// Where no opener is installed the address is shown to copy, and why the page did not open
// goes to the log: the box itself does not say.
TEST (WebPageOpener, APageNoBrowserOpensIsShownAndLoggedWithTheReason)
{
    quorlo::test::ignoreXErrors();
    quorlo::test::ScratchFolder scratch;
    const quorlo::test::ScopedEnvironmentVariable noOpeners ("PATH", scratch.folder.getFullPathName().toRawUTF8());
    const quorlo::test::ScopedProgramLog log (scratch.file ("Quorlo.log"));
    const juce::String address ("https://www.example.com/quorlo-help");

    quorlo::WebPageOpener::open (address);
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([] { return findAddressBox() != nullptr; }, 10000));

    const auto logged = log.read();
    EXPECT_TRUE (logged.contains ("  The web page " + address + " did not open: no opener took it")) << logged;
    // After trailing whitespace is trimmed, the log must hold one line and nothing else.
    EXPECT_EQ (juce::StringArray::fromLines (logged.trimEnd()).size(), 1) << logged;

    // The alert is closed and the test waits until it has gone, so no open window is left over for
    // later tests.
    findAddressBox()->exitModalState (0);
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([] { return findAddressBox() == nullptr; }));
}
