// The settings file through two starts and quits of the built program, as a user with years
// of settings meets it: whatever one start accepts, the next start reads as it was.

#include "settings/SettingsScreen.h"
#include "support/AudioDeviceChoice.h"
#include "support/ProgramUnderTest.h"
#include "support/SettingsTestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

using quorlo::SettingsScreen;
using quorlo::test::ProgramUnderTest;
using quorlo::test::TemporaryHome;
using namespace quorlo::test;

namespace
{
std::optional<juce::StringPairArray> valuesIn (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return std::nullopt;

    return SettingsScreen::read (bytes.getData(), bytes.getSize());
}

juce::Array<juce::File> setAsideFiles (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                     file.getFileName() + ".bad-*");
}

/** Starts the program, waits for its window and quits it as the system does. */
bool startAndQuit (const juce::File& home)
{
    ProgramUnderTest program (home);
    const auto shown = program.waitForWindow ("Quorlo", 20000).isNotEmpty();
    EXPECT_TRUE (shown) << program.getLog();
    const auto code = program.stop (SIGTERM);
    EXPECT_EQ (code, 0) << program.getLog();
    return shown && code == 0;
}
} // namespace

TEST (QuorloProgram, SettingsAtTheBoundsOutliveTwoStartsAndQuits)
{
    const NoAudioDevice noAudioDevice;
    const auto omega = juce::String::charToString (0x3a9);

    const auto keptValues = settingsWithText ({ { "note", juce::String::repeatedString (omega, 1025) },
                                            { "tabs", juce::String::repeatedString ("\t", 1100) },
                                            { "quotes", "\"quoted\" 'and' <bracketed> ^ `ticked`" },
                                            { "heart", "<3 R&D" },
                                            { "none", "<none>" },
                                            { "windowX", "-100" } });

    // Fifteen values of 65 000 characters, one in ten a tab: under the size bound on disk,
    // over it once the tabs are written as references.
    const auto growing = settingsOfBigValues ("xxxxxxxxx\t", 15);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool linkedAndPrivate;   // the settings path is a link to a file of mode 0600
        bool keptWhole;          // read at both starts; otherwise set aside at the first
        bool copiedAside;        // holds more than its values: copied aside at the first quit
    };

    const Case cases[] {
        { "values outside ASCII, tabs, quotes, text starting with a bracket; a link to a 0600 file",
          bytesOf (keptValues), true, true, false },
        { "a large file in UTF-16", utf16 (keptValues + "<!--" + juce::String::repeatedString ("-", 9000) + "-->"), false, true, true },
        { "a file that its written form would take past the size bound", bytesOf (growing), false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const TemporaryHome home;
        const auto file = home.folder.getChildFile (".Quorlo/Quorlo.settings");
        file.getParentDirectory().createDirectory();
        const auto target = c.linkedAndPrivate ? home.folder.getChildFile ("dotfiles/quorlo.xml") : file;
        target.getParentDirectory().createDirectory();
        ASSERT_TRUE (target.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        if (c.linkedAndPrivate)
        {
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
            ASSERT_TRUE (target.createSymbolicLink (file, true));
        }

        const auto atFirstStart = SettingsScreen::read (c.bytes.getData(), c.bytes.getSize());
        ASSERT_EQ (atFirstStart.has_value(), c.keptWhole);

        for (int start = 1; start <= 2; ++start)
        {
            SCOPED_TRACE ("start " + juce::String (start));
            ASSERT_TRUE (startAndQuit (home.folder));

            const auto values = valuesIn (file);
            ASSERT_TRUE (values.has_value()) << "the file written cannot be read back";

            for (auto* key : { "audioSetup", "filterState", "windowX", "windowY" })
                EXPECT_TRUE (values->containsKey (key)) << key;

            if (c.keptWhole)
                for (auto& key : atFirstStart->getAllKeys())
                    if (! SettingsScreen::programKeys().contains (key))
                        EXPECT_EQ ((*values)[key], (*atFirstStart)[key]) << key;

            // Only a file that the first start could not keep whole, or that held more than its
            // values (the comment in UTF-16), is ever set aside or copied, once, with every byte.
            const auto aside = setAsideFiles (file);
            ASSERT_EQ (aside.size(), c.keptWhole && ! c.copiedAside ? 0 : 1);

            if (aside.size() == 1)
            {
                juce::MemoryBlock kept;
                ASSERT_TRUE (aside[0].loadFileAsData (kept));
                EXPECT_TRUE (kept == c.bytes);
            }

            if (c.linkedAndPrivate)
            {
                struct stat info {};
                EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
                EXPECT_TRUE (S_ISLNK (info.st_mode));
                EXPECT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
                EXPECT_EQ (info.st_mode & 07777, 0600u);
            }
        }
    }
}
