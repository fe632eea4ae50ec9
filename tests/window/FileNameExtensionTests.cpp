/*
 * Tests the two helpers that prepare a save dialog's file name. withDefaultExtension adds the
 * dialog's extension only when the typed name has no extension of its own. fittedName removes
 * control characters and shortens a proposed name so that it fits 255 bytes together with the
 * extension, and checkNameLength confirms the result. SCOPED_TRACE tags each table case with its
 * input, so a failure names it.
 */
#include <gtest/gtest.h>
#include "window/FileNameExtension.h"

using quorlo::FileNameExtension;

TEST (FileNameExtension, ANameWithoutAnExtensionGetsTheDialogsOwn)
{
    struct Case { const char* typed; const char* extension; const char* written; };
    // Read across, the cases fix these outcomes. An existing suffix of one to four letters after a
    // dot that is neither first nor last is kept, in any letter case and whatever type it names.
    // Suffixes with a digit, more than four letters or spaces, such as ".v2", ".2", ".bak1" and "
    // Smith neck", get the extension appended. "pickup." gains only "quorlo" after its trailing
    // dot.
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
        { ".data",              ".quorlo", ".data.quorlo" },            // a leading dot is no extension
        { "pickup.",            ".quorlo", "pickup.quorlo" },
        { "a.b.c",              ".csv",    "a.b.c" },
    };

    // The folder is never created, so these cases work on paths alone. Comparing full path names
    // also checks that the folder part comes back unchanged.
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

    // An existing folder and the empty File come back as given, while a name inside that folder
    // that does not exist yet still gets ".csv".
    EXPECT_EQ (FileNameExtension::withDefaultExtension (sub, ".csv"), sub);
    EXPECT_EQ (FileNameExtension::withDefaultExtension (juce::File(), ".csv"), juce::File());
    EXPECT_EQ (FileNameExtension::withDefaultExtension (sub.getChildFile ("run1"), ".csv"), sub.getChildFile ("run1.csv"));
}

TEST (FileNameExtension, AFittedNameTakesNoControlCharactersAndAtMost255BytesWithItsExtension)
{
    const auto x = [] (int n) { return juce::String::repeatedString ("x", n); };
    const auto han = [] (int n) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\xbc\xa2"), n); };

    struct Case { juce::String proposed; const char* extension; juce::String fitted; };
    // Worked lengths: 248 x plus ".quorlo" (7 bytes) and 251 x plus ".csv" (4 bytes) both make
    // 255. Each repeated han unit is three bytes, so 82 of them plus ".quorlo" make 253 where 83
    // would make 256, and 83 plus ".neck" make 254.
    const Case cases[] {
        { "neck pickup",                      ".quorlo", "neck pickup" },
        { "a\tb\nc\rd\x01" "e\x1f" "f\x7f" "g", ".quorlo", "abcdefg" },
        { juce::String::fromUTF8 ("a\xc2\x80\xc2\x9f" "b\xc2\xa0" "c"), ".quorlo", juce::String::fromUTF8 ("ab\xc2\xa0" "c") },
        { x (300),                            ".quorlo", x (248) },             // room left for the extension
        { x (300),                            ".csv",    x (251) },
        { x (300) + ".txt",                   ".csv",    x (251) + ".txt" },    // its own extension kept
        { han (100),                          ".quorlo", han (82) },            // 246 bytes: a fourth would split
        { han (100) + ".neck",                ".quorlo", han (83) + ".neck" },
        { x (248),                            ".quorlo", x (248) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposed.substring (0, 40));
        const auto fitted = FileNameExtension::fittedName (c.proposed, c.extension);
        EXPECT_EQ (fitted, c.fitted);

        // The fitted name must still pass the length check after withDefaultExtension has added
        // whatever it adds. "/tmp" serves only as a parent path.
        const auto written = FileNameExtension::withDefaultExtension (juce::File ("/tmp").getChildFile (fitted), c.extension);
        EXPECT_TRUE (FileNameExtension::checkNameLength (written).wasOk());
    }

    // 256 one-byte characters are one over the limit, and the error message must state the limit.
    const auto tooLong = FileNameExtension::checkNameLength (juce::File ("/tmp").getChildFile (x (256)));
    EXPECT_TRUE (tooLong.failed());
    EXPECT_TRUE (tooLong.getErrorMessage().contains ("255")) << tooLong.getErrorMessage();
}
