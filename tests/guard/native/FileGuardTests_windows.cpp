// The file guards with Windows' rules: attributes instead of modes, files held open that may
// not be deleted, renames that never replace unless asked to.

#include "guard/FileSystem.h"
#include "guard/RegularFileReader.h"
#include "guard/ReplacingFileWriter.h"
#include "guard/SetAside.h"

#include <gtest/gtest.h>

#include <optional>

#include <windows.h>
#include <sddl.h>

namespace
{
using quorlo::FileSystem;

/** A fresh folder under the temporary folder, deleted with everything in it. */
struct ScratchFolder
{
    // The folder field is set before this body runs, so the name it makes is already one that no
    // other entry uses.
    ScratchFolder()
    {
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        // Every file's attributes go back to normal first, because Windows will not delete a
        // read-only file, and the tests set read-only and hidden on their files.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            SetFileAttributesW (f.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_NORMAL);

        folder.deleteRecursively();
    }

    // Only names a child of the scratch folder; nothing is created.
    juce::File file (const juce::String& name) const  { return folder.getChildFile (name); }

    // Counts the entries directly in the scratch folder. The tests use it to show that a
    // replacement left no temporary file beside its target.
    int numEntries() const  { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

    // Named after the process, since the tests run side by side.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorlo-guard-test-" + juce::String ((int) GetCurrentProcessId()), "", false);
};

// Gives INVALID_FILE_ATTRIBUTES (all bits set) for a missing file, so masking that with
// FILE_ATTRIBUTE_HIDDEN would read as hidden.
DWORD attributesOf (const juce::File& f)
{
    return GetFileAttributesW (f.getFullPathName().toWideCharPointer());
}

void setAttributes (const juce::File& f, DWORD attributes)
{
    // A failed ASSERT_TRUE here returns only from this helper; the calling test goes on and fails
    // at its own later checks.
    ASSERT_TRUE (SetFileAttributesW (f.getFullPathName().toWideCharPointer(), attributes));
}

/** The file's access rules (its DACL) in Windows' own text form; nothing when they cannot be read. */
std::optional<juce::String> accessRulesOf (const juce::File& f)
{
    const auto path = f.getFullPathName();
    DWORD needed = 0;
    // The first call passes no buffer only to learn the descriptor's size in needed. If it reports
    // zero, the second call is skipped and the rules count as unreadable.
    GetFileSecurityW (path.toWideCharPointer(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    juce::HeapBlock<char> descriptor (needed + 1, true);

    if (needed == 0 || ! GetFileSecurityW (path.toWideCharPointer(), DACL_SECURITY_INFORMATION, descriptor.get(), needed, &needed))
        return std::nullopt;

    wchar_t* text = nullptr;

    // The system allocates the text form; it is copied into a juce::String and freed with
    // LocalFree before returning.
    if (! ConvertSecurityDescriptorToStringSecurityDescriptorW (descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return std::nullopt;

    juce::String result (text);
    LocalFree (text);
    return result;
}

bool setAccessRules (const juce::File& f, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    // The text is turned into a descriptor allocated by the system, and only its DACL is applied.
    // A false result from either step is what the caller takes to mean that the file system keeps
    // no rules.
    if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;

    const auto set = SetFileSecurityW (f.getFullPathName().toWideCharPointer(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree (descriptor);
    return set;
}

/** Protected rules that let this user and the system do anything and no one else even read
    the file: not what a new file in the folder gets.
*/
std::wstring privateRules()
{
    HANDLE token = nullptr;
    OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD needed = 0;
    GetTokenInformation (token, TokenUser, nullptr, 0, &needed);
    juce::HeapBlock<char> user (needed + 1, true);
    wchar_t* sid = nullptr;

    // If any token step fails, sid stays null and the "OW" alias stands in for this user.
    if (GetTokenInformation (token, TokenUser, user.get(), needed, &needed))
        ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (user.get())->User.Sid, &sid);

    CloseHandle (token);
    const std::wstring self (sid != nullptr ? sid : L"OW");
    LocalFree (sid);
    // "P" marks the DACL protected, so no entry inherited from the folder is added. The text gives
    // full file access (FA) to the user and to the local system (SY) only, unlike a new file's
    // usual rules.
    return L"D:P(A;;FA;;;" + self + L")(A;;FA;;;SY)";
}
} // namespace

TEST (FileGuardsOnWindows, ReaderTakesOnlyARegularFileWithinTheBound)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("plot.quorlo");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));
    scratch.file ("folder").createDirectory();

    struct Case { const char* what; juce::File path; juce::int64 bound; FileSystem::Problem problem; };
    // The bound is inclusive: the ten-byte file is read at a bound of 10 and refused as too large
    // at 9.
    const Case cases[] = {
        { "regular file at its size", file, 10, FileSystem::Problem::none },
        { "one byte past the bound", file, 9, FileSystem::Problem::tooLarge },
        { "folder", scratch.file ("folder"), 100, FileSystem::Problem::folder },
        { "missing", scratch.file ("none"), 100, FileSystem::Problem::missing },
    };

    for (const auto& c : cases)
    {
        const auto contents = quorlo::RegularFileReader::read (c.path, c.bound);
        EXPECT_EQ (contents.status.problem, c.problem) << c.what << ": " << contents.status.systemText;
        EXPECT_EQ (contents.wasRead(), c.problem == FileSystem::Problem::none) << c.what;

        // The bytes are there only when the file was read, so they are compared only then.
        if (contents.wasRead())
            EXPECT_EQ (contents.bytes->toString(), "0123456789") << c.what;
    }
}

TEST (FileGuardsOnWindows, ReplacingKeepsTheAttributesAndLeavesNoTemporaryFile)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("Quorlo.settings");
    ASSERT_TRUE (file.replaceWithText ("old"));
    setAttributes (file, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

    // The 12 is the byte length of "new contents".
    const auto result = quorlo::ReplacingFileWriter::replaceWith (file, "new contents", 12);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), "new contents");
    EXPECT_NE (attributesOf (file) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // One entry means the file was replaced in place and no temporary file is left beside it.
    EXPECT_EQ (scratch.numEntries(), 1);

    // A new file gets the usual attributes.
    const auto fresh = scratch.file ("new.quorlo");
    // The fresh target has no earlier file to take attributes from, so it must not come out
    // hidden; the count of two is the two targets and nothing else.
    ASSERT_TRUE (quorlo::ReplacingFileWriter::replaceWith (fresh, "x", 1).wasOk());
    EXPECT_EQ (attributesOf (fresh) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ (scratch.numEntries(), 2);
}

TEST (FileGuardsOnWindows, AReadOnlyFileIsRefusedInPlainWordsAndKept)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("kept.quorlo");
    ASSERT_TRUE (file.replaceWithText ("keep me"));
    setAttributes (file, FILE_ATTRIBUTE_READONLY);

    const auto result = quorlo::ReplacingFileWriter::replaceWith (file, "over", 4);

    EXPECT_TRUE (result.failed());
    // The message must name the read-only cause rather than a general access failure; the old
    // bytes and the single entry show the file was neither changed nor given a temporary
    // companion.
    EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase ("read-only")) << result.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), "keep me");
    EXPECT_EQ (scratch.numEntries(), 1);
}

TEST (FileGuardsOnWindows, ALeftoverIsRemovedOnlyWhenNoWriterHoldsIt)
{
    ScratchFolder scratch;
    const auto target = scratch.file ("Quorlo.settings");
    ASSERT_TRUE (target.replaceWithText ("settings"));

    // A writer of another copy of the program holds its temporary file open meanwhile.
    auto& fs = FileSystem::native();
    const auto held = scratch.file ("quorlo-0123456789abcdef.tmp");
    // The name must follow the writer's temporary pattern, or removeIfAbandoned would not treat it
    // as a leftover at all.
    ASSERT_TRUE (quorlo::ReplacingFileWriter::isTemporaryName (held.getFileName()));
    FileSystem::Handle handle;

    // The handle stays open through the next two checks, so the file counts as in use by a writer
    // and must survive removal.
    ASSERT_TRUE (fs.createNew (held, FileSystem::Access::usual, {}, handle).ok());
    EXPECT_FALSE (fs.removeIfAbandoned (held));
    EXPECT_TRUE (held.existsAsFile());

    fs.close (handle);
    // Once the handle is closed, the same call removes the file and reports that it did.
    EXPECT_TRUE (fs.removeIfAbandoned (held));
    EXPECT_FALSE (held.exists());
}

TEST (FileGuardsOnWindows, SettingAsideNeverReplacesAnEarlierKeptFile)
{
    ScratchFolder scratch;
    const auto now = juce::Time (2026, 0, 2, 3, 4, 5);
    const auto file = scratch.file ("Quorlo.settings");
    // The first aside name is taken beforehand, so moving aside must pick index 2 and leave the
    // earlier kept file as it was.
    const auto earlier = quorlo::SetAside::asideName (file, now, 1);
    ASSERT_TRUE (earlier.replaceWithText ("earlier"));
    ASSERT_TRUE (file.replaceWithText ("bad"));

    const auto kept = quorlo::SetAside::moveAside (file, now);

    EXPECT_EQ (kept, quorlo::SetAside::asideName (file, now, 2));
    EXPECT_EQ (kept.loadFileAsString(), "bad");
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    // The bad file leaves its own name, so the next start finds no file there.
    EXPECT_FALSE (file.exists());
}

TEST (FileGuardsOnWindows, AReplacedFileKeepsItsAccessRulesAsWindowsKeepsThem)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("Quorlo.settings");
    ASSERT_TRUE (file.replaceWithText ("old"));

    if (! setAccessRules (file, privateRules().c_str()))
        GTEST_SKIP() << "this system keeps no access rules on files";

    const auto before = accessRulesOf (file);
    ASSERT_TRUE (before.has_value());

    // Whether the system's own replacement keeps them, tried on two files of the test's own.
    const auto probe = scratch.file ("probe"), probeNew = scratch.file ("probe.new");
    ASSERT_TRUE (probe.replaceWithText ("old") && probeNew.replaceWithText ("new"));
    ASSERT_TRUE (setAccessRules (probe, privateRules().c_str()));
    ASSERT_TRUE (ReplaceFileW (probe.getFullPathName().toWideCharPointer(), probeNew.getFullPathName().toWideCharPointer(),
                               nullptr, 0, nullptr, nullptr)) << GetLastError();

    if (accessRulesOf (probe) != before)
        GTEST_SKIP() << "this system's ReplaceFileW does not keep a file's access rules (Wine's moves the new file into place)";

    // ReplaceFileW has already moved probe.new into place, so deleting probe leaves only the
    // settings file, which the count of one below relies on.
    ASSERT_TRUE (probe.deleteFile());
    const auto result = quorlo::ReplacingFileWriter::replaceWith (file, "new contents", 12);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), "new contents");
    EXPECT_EQ (accessRulesOf (file), before);
    EXPECT_EQ (scratch.numEntries(), 1);
}

TEST (FileGuardsOnWindows, AFileOfMoreThanOneNameIsWrittenForEveryName)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("Quorlo.settings");
    const auto other = scratch.file ("other.settings");
    ASSERT_TRUE (file.replaceWithText ("old contents"));

    if (! CreateHardLinkW (other.getFullPathName().toWideCharPointer(), file.getFullPathName().toWideCharPointer(), nullptr))
        GTEST_SKIP() << "this file system makes no second names";

    const auto result = quorlo::ReplacingFileWriter::replaceWith (file, "new", 3);
    // Two entries whatever the result: neither name is lost and no temporary file is left.
    EXPECT_EQ (scratch.numEntries(), 2);

    // Written in place, which needs the room for the new bytes taken first; where that cannot
    // be done, both names keep the old bytes.
    if (result.failed() && result.getErrorMessage().contains ("cannot make room"))
    {
        EXPECT_EQ (file.loadFileAsString(), "old contents");
        EXPECT_EQ (other.loadFileAsString(), "old contents");
        GTEST_SKIP() << "this system cannot take room for a file's bytes before they are written: " << result.getErrorMessage();
    }

    // Both names show the new bytes only if the shared file was written in place; a rename onto
    // one name would have split the two apart.
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), "new");
    EXPECT_EQ (other.loadFileAsString(), "new");
}
