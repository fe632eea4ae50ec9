#include <gtest/gtest.h>
#include "window/FileNameExtension.h"

using quorlo::FileNameExtension;

TEST (FileNameExtension, ANameWithoutAnExtensionGetsTheDialogsOwn)
{
    struct Case { const char* typed; const char* extension; const char* written; };
    const Case cases[] {
        { "pickupA",            ".quorlo", "pickupA.quorlo" },
        { "run1",               ".csv",    "run1.csv" },
        { "pickupA.quorlo",     ".quorlo", "pickupA.quorlo" },
        { "pickupA.QUORLO",     ".quorlo", "pickupA.QUORLO" },
        { "run1.txt",           ".csv",    "run1.txt" },
        { "run1.CSV",           ".csv",    "run1.CSV" },
        { "data.json",          ".csv",    "data.json" },
        { "run1.tsv",           ".quorlo", "run1.tsv" },
        { "pickup.v2",          ".quorlo", "pickup.v2.quorlo" },       // a version, not a type
        { "take.2",             ".csv",    "take.2.csv" },
        { "Dr. Smith neck",     ".quorlo", "Dr. Smith neck.quorlo" },
        { "pickup.quorlo.bak1", ".quorlo", "pickup.quorlo.bak1.quorlo" },
        { "pickup.backup",      ".quorlo", "pickup.backup.quorlo" },   // five letters
        { "pickup.neck",        ".quorlo", "pickup.neck" },            // four letters count as a type
        { ".hidden",            ".quorlo", ".hidden.quorlo" },
        { "pickup.",            ".quorlo", "pickup.quorlo" },
        { "a.b.c",              ".csv",    "a.b.c" },
    };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorlo-no-such-folder");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (FileNameExtension::withDefaultExtension (folder.getChildFile (c.typed), c.extension).getFullPathName(),
                   folder.getChildFile (c.written).getFullPathName());
    }
}

TEST (FileNameExtension, AFolderOrNoNameIsLeftAlone)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto sub = folder.getChildFile ("takes");
    ASSERT_TRUE (sub.createDirectory());

    EXPECT_EQ (FileNameExtension::withDefaultExtension (sub, ".csv"), sub);
    EXPECT_EQ (FileNameExtension::withDefaultExtension (juce::File(), ".csv"), juce::File());
    EXPECT_EQ (FileNameExtension::withDefaultExtension (sub.getChildFile ("run1"), ".csv"), sub.getChildFile ("run1.csv"));
}
