#include "app/ProgramLog.h"
#include "app/blankApplication.h"

#include <gtest/gtest.h>

using quorlo::ProgramLog;

// On Windows the log is kept with the settings in the user's AppData, and holds to its bound
// there as it does elsewhere.
TEST (ProgramLogOnWindows, LivesWithTheSettingsInAppDataAndKeepsToItsBound)
{
    EXPECT_EQ (ProgramLog::besideSettings (blankApplication::getStorageOptions().getDefaultFile()),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quorlo\\Quorlo.log"));

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorlo-log-test", {}, false);
    const auto file = folder.getChildFile ("Quorlo.log");

    {
        ProgramLog log (file, 200);   // its folder is made with the first line

        for (int i = 0; i < 20; ++i)
            log.logMessage ("failure " + juce::String (i));
    }

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    EXPECT_LE (file.getSize(), 200);
    ASSERT_GT (lines.size(), 1);
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  failure 19")) << lines.joinIntoString ("|");
    folder.deleteRecursively();
}
