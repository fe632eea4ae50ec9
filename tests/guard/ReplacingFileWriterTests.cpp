/*
 * Checks ReplacingFileWriter::replaceWith, which puts new bytes into a chosen file. Usually it
 * writes a temporary file beside the target, flushes it, renames it over the target and then
 * flushes the folder. It writes in place, over the same inode, when the folder may not be written,
 * when the owner, group, access list or attributes cannot be carried to a new file, or when the
 * file has more than one name. The tests follow links and check that mode bits, owners, lists and
 * attributes are kept, and that a refused or failed write leaves every entry under the scratch
 * folder as it was. WatchedFileSystem's record of calls is used to check their order; cases that
 * need another user run as root through asUser.
 */
#include <gtest/gtest.h>

#include "support/ScratchFiles.h"
#include "guard/ReplacingFileWriter.h"
#include "support/WatchedFileSystem.h"

#include <fcntl.h>
#include <iostream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using quorlo::ReplacingFileWriter;
using quorlo::test::ScopedFileSizeLimit;
using quorlo::test::ScratchFolder;
using quorlo::test::ordinaryId;
using quorlo::test::otherId;

namespace
{
// Longer than the "old" that most cases start with, so that the written file must grow.
const juce::String newText ("new contents, longer than the old ones");

// The byte count comes from the UTF-8 length, so a read back compares equal to newText.
juce::Result writeNewText (const juce::File& target)
{
    return ReplacingFileWriter::replaceWith (target, newText.toRawUTF8(), newText.getNumBytesAsUTF8());
}

struct stat statOf (const juce::File& f)
{
    struct stat info {};
    lstat (f.getFullPathName().toRawUTF8(), &info);
    return info;
}

// The 07777 mask keeps the set-user, set-group and sticky bits along with the permission bits.
mode_t modeOf (const juce::File& f)    { return statOf (f).st_mode & 07777; }
bool isLink (const juce::File& f)      { return S_ISLNK (statOf (f).st_mode); }
// Four octal digits, so that a special bit shows in a failure message: 04755 rather than 755.
juce::String octal (mode_t mode)       { return juce::String::formatted ("%04o", (unsigned) mode); }

// readlink writes no terminating zero, so only n bytes are taken. For an entry that is not a link
// it fails, and the text is empty.
juce::String linkText (const juce::File& f)
{
    char buffer[4096];
    const auto n = readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));
    return n < 0 ? juce::String() : juce::String (buffer, (size_t) n);
}

// The text is stored as given, so a relative link stays relative to the link's own folder. An
// ASSERT inside this helper returns from the helper only, not from the test.
void makeLink (const juce::File& link, const juce::String& linkedText)
{
    ASSERT_EQ (symlink (linkedText.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

/** Every entry under a folder with its kind, mode bits, size, link text and contents, so
    that a refused write can be shown to have changed nothing at all.
*/
std::map<juce::String, juce::String> snapshotOf (const juce::File& folder)
{
    // Keyed by relative path, so two snapshots of the same folder compare equal entry by entry
    // with ==.
    std::map<juce::String, juce::String> entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        const auto info = statOf (f);
        auto& text = entries[f.getRelativePathFrom (folder)];
        // Kind, bits, size and link text for every entry. Contents are read only for regular
        // files, since reading a named pipe would wait for a writer.
        text << (int) (info.st_mode & S_IFMT) << " " << (int) (info.st_mode & 07777) << " " << (juce::int64) info.st_size
             << " " << linkText (f);

        if (S_ISREG (info.st_mode))
            text << " " << f.loadFileAsString();
    }

    return entries;
}

/** Runs the write with an ordinary user's ids (see asUser); nothing when they could not be taken. */
std::optional<juce::Result> asOrdinaryUser (const std::function<juce::Result()>& fn)
{
    std::optional<juce::Result> result;

    // When asUser could not take the ids, fn never ran, and nothing is given back.
    if (! quorlo::test::asUser (ordinaryId, ordinaryId, [&] { result = fn(); }))
        return std::nullopt;

    return result;
}

bool chownTo (const juce::File& f, int user, int group)
{
    return chown (f.getFullPathName().toRawUTF8(), (uid_t) user, (gid_t) group) == 0;
}

/** Runs a program with these arguments; its output when it ended well, nothing otherwise. */
std::optional<juce::String> run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto output = process.readAllProcessOutput();

    // A program that runs longer than ten seconds, or that ends with a non-zero code, counts as
    // failed.
    if (! process.waitForProcessToFinish (10000) || process.getExitCode() != 0)
        return std::nullopt;

    return output;
}

/** A file's access control list and every extended attribute, as the system's tools show them. */
juce::String rulesOf (const juce::File& f)
{
    const auto path = f.getFullPathName();
    // --numeric gives ids rather than names. --absolute-names keeps the path as given, so two
    // outputs for the same file compare equal, and --match=- takes every attribute. A missing tool
    // gives fixed text on both sides of a comparison.
    return run ({ "getfacl", "--absolute-names", "--numeric", path }).value_or ("no list")
         + run ({ "getfattr", "--absolute-names", "--dump", "--match=-", path }).value_or ("no attributes");
}

/** Why the scratch folder's file system keeps no access lists or user attributes, or nothing. */
std::optional<juce::String> whyNoRules (const ScratchFolder& scratch)
{
    const auto probe = scratch.file ("probe");
    probe.replaceWithText ("");
    const auto path = probe.getFullPathName();
    // Probes the scratch folder's file system by giving a file one list entry and one user
    // attribute; either one failing is a reason to skip.
    const auto lists = run ({ "setfacl", "-m", "u:65531:r", path }).has_value();
    const auto attributes = run ({ "setfattr", "-n", "user.probe", "-v", "1", path }).has_value();
    probe.deleteFile();

    if (lists && attributes)
        return std::nullopt;

    // Names the one that failed. When both fail, lists is false, so the text speaks of access
    // control lists.
    return "the file system of " + scratch.folder.getFullPathName() + " keeps no "
         + (lists ? "user attributes" : "access control lists") + " (or setfacl/setfattr are missing)";
}

bool mayOpenForReading (const juce::File& f, int user, int group)
{
    // Stays false if the ids could not be taken, so the open counts as refused.
    bool opened = false;

    quorlo::test::asUser (user, group, [&]
    {
        const auto fd = open (f.getFullPathName().toRawUTF8(), O_RDONLY);
        opened = fd >= 0;

        if (opened)
            close (fd);
    });

    return opened;
}
} // namespace

//==============================================================================
TEST (ReplacingFileWriter, ALinkedTargetReplacesTheFileItNamesAndKeepsItsLinks)
{
    // target is the path handed to the writer; named is the real file that it should end up
    // replacing, relative to the scratch folder.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links; // link, the text it holds
        const char* target;
        const char* named;
        bool namedExists;
    };

    // Links resolve from their own folder. "a link through a folder's link" goes sub/l, then
    // ../l2, which is the l2 beside sub, then sub/real.csv, taken from l2's folder, which is the
    // scratch folder.
    const Case cases[] = {
        { "a link",                         { { "l", "real.csv" } },                         "l",     "real.csv",     true },
        { "a link to a link",               { { "l1", "l2" }, { "l2", "real.csv" } },        "l1",    "real.csv",     true },
        { "a link into a folder",           { { "l", "sub/real.csv" } },                     "l",     "sub/real.csv", true },
        { "a relative link in a folder",    { { "sub/l", "../real.csv" } },                  "sub/l", "real.csv",     true },
        { "a link through a folder's link", { { "sub/l", "../l2" }, { "l2", "sub/real.csv" } }, "sub/l", "sub/real.csv", true },
        { "a dangling link",                { { "l", "new.csv" } },                          "l",     "new.csv",      false },
        { "no link at all",                 {},                                              "real.csv", "real.csv",  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        // sub is made in every case, which is the folder counted in the snapshot at the end.
        ASSERT_TRUE (scratch.file ("sub").createDirectory());
        const auto named = scratch.file (c.named);

        // For the dangling link, nothing is there yet, and the write makes the file that the link
        // names.
        if (c.namedExists)
        {
            ASSERT_TRUE (named.replaceWithText ("old"));
            // 0640, so that the check below shows the bits carried over to the replacement.
            ASSERT_EQ (chmod (named.getFullPathName().toRawUTF8(), 0640), 0);
        }

        for (const auto& [link, text] : c.links)
            makeLink (scratch.file (link), text);

        // For the dangling case, statOf gives a zeroed struct; its inode is read but never
        // checked.
        const auto namedInode = statOf (named).st_ino;
        const auto result = writeNewText (scratch.file (c.target));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        EXPECT_FALSE (isLink (named));
        EXPECT_EQ (named.loadFileAsString(), newText);

        if (c.namedExists)
        {
            EXPECT_EQ (modeOf (named), 0640u);
            EXPECT_NE (statOf (named).st_ino, namedInode); // replaced, not written over
        }

        // Every link still holds its old text: the rename replaced the named file, not a link on
        // the way to it.
        for (const auto& [link, text] : c.links)
        {
            EXPECT_TRUE (isLink (scratch.file (link))) << link;
            EXPECT_EQ (linkText (scratch.file (link)), text) << link;
        }

        // Nothing but the links, the named file and the folder: no temporary file left.
        EXPECT_EQ (snapshotOf (scratch.folder).size(), c.links.size() + 2);
    }
}

TEST (ReplacingFileWriter, AChainOfLinksIsFollowedUpToTheSystemsLimit)
{
    // The chain is built with exactly maxLinks links and with one more; the first is written, the
    // second refused.
    for (const auto numLinks : { ReplacingFileWriter::maxLinks, ReplacingFileWriter::maxLinks + 1 })
    {
        SCOPED_TRACE (numLinks);
        ScratchFolder scratch;
        const auto real = scratch.file ("real.csv");
        ASSERT_TRUE (real.replaceWithText ("old"));

        // l0 -> l1 -> ... -> the real file
        for (int i = 0; i < numLinks; ++i)
            makeLink (scratch.file ("l" + juce::String (i)), i + 1 < numLinks ? "l" + juce::String (i + 1) : "real.csv");

        const auto result = writeNewText (scratch.file ("l0"));
        // With maxLinks + 1 links, withinLimit is false: the write fails and real.csv still reads
        // "old".
        const bool withinLimit = numLinks <= ReplacingFileWriter::maxLinks;
        EXPECT_EQ (result.wasOk(), withinLimit) << result.getErrorMessage();
        EXPECT_EQ (real.loadFileAsString(), withinLimit ? newText : juce::String ("old"));
        // Either way, the link that was handed in stays a link.
        EXPECT_TRUE (isLink (scratch.file ("l0")));
    }
}

TEST (ReplacingFileWriter, AReplacedFileKeepsItsPermissionBits)
{
    // The special bits too. A write by anyone but root clears a file's set-user and
    // set-group bits, so as root each file is replaced a second time with an ordinary
    // user's ids, as a user who is not root would replace it.
    const bool root = geteuid() == 0;
    // Modes the system dropped when they were set; they are reported at the end instead of
    // failing.
    juce::StringArray notSettable;

    // The modes include one that the owner cannot read (0200), each special bit alone, and all
    // three special bits together (07755).
    for (const mode_t mode : { 0600u, 0640u, 0755u, 0604u, 0200u, 04755u, 02755u, 01755u, 07755u })
    {
        for (const bool asOrdinary : { false, true })
        {
            if (asOrdinary && ! root)
                continue;

            SCOPED_TRACE (octal (mode) + (asOrdinary ? " as an ordinary user" : ""));
            ScratchFolder scratch;
            const auto file = scratch.file ("kept.csv");
            ASSERT_TRUE (file.replaceWithText ("old"));

            // Both the folder and the file go to the ordinary user, so that they may make the
            // temporary file and give it these bits.
            if (asOrdinary)
                for (const auto& owned : { scratch.folder, file })
                    ASSERT_EQ (chown (owned.getFullPathName().toRawUTF8(), ordinaryId, ordinaryId), 0);

            ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), mode), 0);

            // A user who is not root may not set the set-group bit of a file whose group is
            // not one of theirs, and some file systems keep no special bits; either way the
            // bit is dropped without an error, and such a mode is left out, not failed.
            if (modeOf (file) != mode)
            {
                notSettable.add (octal (mode));
                continue;
            }

            const auto result = asOrdinary ? asOrdinaryUser ([&] { return writeNewText (file); })
                                           : std::optional<juce::Result> (writeNewText (file));

            ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
            ASSERT_TRUE (result->wasOk()) << result->getErrorMessage();
            EXPECT_EQ (file.loadFileAsString(), newText);
            // Compared as octal text, so that a failure shows both modes in full.
            EXPECT_EQ (octal (modeOf (file)), octal (mode));
        }
    }

    if (! notSettable.isEmpty())
        std::cout << "Modes left out, this user may not set them here: " << notSettable.joinIntoString (", ") << std::endl;

    // A new scratch folder, so that the file made below has no earlier bits to keep.
    ScratchFolder scratch;

    // A new file gets the usual bits for this user, not a private temporary file's.
    const auto previousMask = umask (022);
    const auto created = scratch.file ("created.csv");
    const auto result = writeNewText (created);
    umask (previousMask);
    ASSERT_TRUE (result.wasOk());
    // 0666 with umask 022 gives 0644, the bits of an ordinary new file.
    EXPECT_EQ (modeOf (created), 0644u);
}

TEST (ReplacingFileWriter, ARefusedTargetChangesNothingAndSaysWhy)
{
    struct Case
    {
        const char* what;
        std::function<void (const ScratchFolder&)> setUp;
        const char* target;
        rlim_t sizeLimit; // 0: none
        const char* reason;
    };

    // The 8-byte size limit is below newText's length, so the write fails with "File too large",
    // as it would on a full disk. A target that exists and a new one give different texts, and
    // each is also reached through a link.
    const Case cases[] = {
        { "a folder", [] (const ScratchFolder& s) { s.file ("chosen").createDirectory(); },
          "chosen", 0, "It is a folder, not a file." },
        { "a link to a folder", [] (const ScratchFolder& s) { s.file ("d").createDirectory(); makeLink (s.file ("l"), "d"); },
          "l", 0, "It is a folder, not a file." },
        { "a pipe", [] (const ScratchFolder& s) { mkfifo (s.file ("pipe").getFullPathName().toRawUTF8(), 0644); },
          "pipe", 0, "It is not an ordinary file." },
        { "a file inside a file", [] (const ScratchFolder& s) { s.file ("plain").replaceWithText ("old"); },
          "plain/x.csv", 0, "The file cannot be reached (Not a directory)." },
        { "a missing folder", [] (const ScratchFolder&) {},
          "none/x.csv", 0, "Its folder does not exist." },
        { "a loop of links", [] (const ScratchFolder& s) { makeLink (s.file ("a"), "b"); makeLink (s.file ("b"), "a"); },
          "a", 0, "Its symbolic links do not lead to a file (Too many levels of symbolic links)." },
        { "a full disk", [] (const ScratchFolder& s) { s.file ("kept.csv").replaceWithText ("old"); },
          "kept.csv", 8, "The file could not be written and was left as it was (File too large)." },
        { "a full disk through a link", [] (const ScratchFolder& s) { s.file ("kept.csv").replaceWithText ("old"); makeLink (s.file ("l"), "kept.csv"); },
          "l", 8, "The file could not be written and was left as it was (File too large)." },
        { "a new file on a full disk", [] (const ScratchFolder&) {},
          "new.csv", 8, "The file could not be made (File too large)." },
        { "a new file on a full disk through a link", [] (const ScratchFolder& s) { makeLink (s.file ("l"), "new.csv"); },
          "l", 8, "The file could not be made (File too large)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        c.setUp (scratch);
        const auto before = snapshotOf (scratch.folder);

        std::optional<juce::Result> result;

        {
            // The limit lives only in this block, so the snapshot afterwards and the next case run
            // without it.
            std::optional<ScopedFileSizeLimit> limit;

            if (c.sizeLimit > 0)
                limit.emplace (c.sizeLimit);

            result = writeNewText (scratch.file (c.target));
        }

        // result is set in every case, since writeNewText always returns.
        EXPECT_TRUE (result->failed());
        EXPECT_EQ (result->getErrorMessage(), c.reason);
        EXPECT_EQ (snapshotOf (scratch.folder), before);
    }

    // An empty File is refused before any file system call, with its own text.
    const auto none = writeNewText (juce::File());
    EXPECT_EQ (none.getErrorMessage(), "No file was chosen.");
}

TEST (ReplacingFileWriter, WritingInPlaceLeavesExactlyTheNewBytes)
{
    // A folder its user may not write forces the write in place. No folder's bits bind
    // root, so as root the write is made with an ordinary user's ids, who owns the file.
    const bool root = geteuid() == 0;
    ScratchFolder scratch;
    const auto folder = scratch.file ("folder");
    ASSERT_TRUE (folder.createDirectory());

    // Longer than the new text, so that what is written in place must also cut it.
    const auto target = folder.getChildFile ("target.csv");
    ASSERT_TRUE (target.replaceWithText (newText + newText));

    // As root, the file goes to the ordinary user, who may write it but not the folder of 0555.
    if (root)
        ASSERT_EQ (chown (target.getFullPathName().toRawUTF8(), ordinaryId, ordinaryId), 0);

    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    // faccessat with AT_EACCESS asks with the effective ids. A user who may write the folder
    // anyway cannot force a write in place; the folder is given back its bits first so that it can
    // be removed.
    if (! root && faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) == 0)
    {
        chmod (folder.getFullPathName().toRawUTF8(), 0755);
        GTEST_SKIP() << "this user may write a folder that forbids it";
    }

    // The same inode afterwards is what shows that the file was written in place, not replaced.
    const auto inodeBefore = statOf (target).st_ino;
    const auto result = root ? asOrdinaryUser ([&] { return writeNewText (target); })
                             : std::optional<juce::Result> (writeNewText (target));

    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);   // so that it can be removed
    ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
    EXPECT_TRUE (result->wasOk()) << result->getErrorMessage();
    EXPECT_EQ (statOf (target).st_ino, inodeBefore);
    EXPECT_EQ (target.loadFileAsString(), newText);
    // Only the target is left in the folder, with no temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// With root's help, each case gives the ordinary user a folder and a file that they may or may not
// write, and checks which of the three ways the writer takes.
TEST (ReplacingFileWriter, PermissionsDecideBetweenReplacingWritingInPlaceAndRefusing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up files for another user";

    struct Case
    {
        const char* what;
        bool folderWritable;
        mode_t targetMode;   // 0: no target
        rlim_t sizeLimit;    // 0: none
        // written: whether the new bytes land; inPlace: whether the inode stays; reason: the
        // expected error text, empty when written.
        bool written;
        bool inPlace;
        const char* reason;
    };

    // A read-only file is refused even where the folder would take a replacement, so a replacing
    // write never gets round the file's own bits. With neither the folder writable nor a file
    // there, nothing may be made at all.
    const Case cases[] = {
        { "writable folder and file",                 true,  0640, 0, true,  false, "" },
        { "read-only folder, writable file",          false, 0640, 0, true,  true,  "" },
        { "read-only folder, writable file, full disk", false, 0640, 8, false, true,
          "The file could not be written and was left as it was (File too large)." },
        { "read-only folder, no file",                false, 0,    0, false, false,
          "No file may be made in its folder (Permission denied)." },
        { "read-only folder, read-only file",         false, 0440, 0, false, false,
          "The file may not be written (Permission denied)." },
        { "writable folder, read-only file",          true,  0440, 0, false, false,
          "The file may not be written (Permission denied)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        const auto folder = scratch.file ("folder");
        ASSERT_TRUE (folder.createDirectory());
        // 0755 and owned by root, so the ordinary user may not write the folder unless the case
        // gives it to them.
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

        if (c.folderWritable)
            ASSERT_EQ (chown (folder.getFullPathName().toRawUTF8(), ordinaryId, ordinaryId), 0);

        const auto target = folder.getChildFile ("target.csv");

        if (c.targetMode != 0)
        {
            // Longer than the new text, so that what is written in place must also cut it.
            ASSERT_TRUE (target.replaceWithText (newText + newText));
            ASSERT_EQ (chown (target.getFullPathName().toRawUTF8(), ordinaryId, ordinaryId), 0);
            ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), c.targetMode), 0);
        }

        const auto inodeBefore = statOf (target).st_ino;
        const auto before = snapshotOf (scratch.folder);
        std::optional<juce::Result> result;

        {
            std::optional<ScopedFileSizeLimit> limit;

            if (c.sizeLimit > 0)
                limit.emplace (c.sizeLimit);

            // The size limit, where a case sets one, is in force while the ordinary user writes.
            result = asOrdinaryUser ([&] { return writeNewText (target); });
        }

        ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
        EXPECT_EQ (result->wasOk(), c.written) << result->getErrorMessage();
        // A successful Result has an empty message, matching the empty reason of the cases that
        // are written.
        EXPECT_EQ (result->getErrorMessage(), c.reason);

        if (c.written)
        {
            EXPECT_EQ (target.loadFileAsString(), newText);
            EXPECT_EQ (modeOf (target), c.targetMode);
            // For the writable folder the inode changes; for the read-only folder it stays the
            // same.
            EXPECT_EQ (statOf (target).st_ino == inodeBefore, c.inPlace);
        }
        else
        {
            EXPECT_EQ (snapshotOf (scratch.folder), before);
        }

        // One entry when a target was set up, none otherwise: no temporary file is left, and a
        // refused new file is not made.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.targetMode != 0 ? 1 : 0);
    }
}

// A replacement must keep the file's owner and group. Root may give any ids, and a user may give
// their own ids and groups. Where the user could not give the ids back, the writer writes in place
// instead, so the ids never change.
TEST (ReplacingFileWriter, AReplacedFileKeepsItsOwnerAndGroupOrIsWrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";

    struct Case
    {
        const char* what;
        bool asRoot;
        int owner, group;   // the file's
        bool replaced;      // false: written in place
    };

    const Case cases[] = {
        { "root, a user's file",                                true,  ordinaryId, ordinaryId, true },
        { "root, a user's file of another group",               true,  ordinaryId, otherId,    true },
        { "a user, their own file",                             false, ordinaryId, ordinaryId, true },
        { "a user, another user's file that all may write",     false, otherId,    otherId,    false },
        { "a user, their own file of a group that is not theirs", false, ordinaryId, otherId,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        const auto folder = scratch.file ("folder");
        ASSERT_TRUE (folder.createDirectory());
        // The folder is the ordinary user's, so that they may make the temporary file beside the
        // target.
        ASSERT_TRUE (chownTo (folder, ordinaryId, ordinaryId));

        const auto target = folder.getChildFile ("settings");
        ASSERT_TRUE (target.replaceWithText (newText + newText));
        ASSERT_TRUE (chownTo (target, c.owner, c.group));
        // 0666, so that any user may write the file in place whoever owns it.
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0666), 0);

        const auto inodeBefore = statOf (target).st_ino;
        const auto result = c.asRoot ? std::optional<juce::Result> (writeNewText (target))
                                     : asOrdinaryUser ([&] { return writeNewText (target); });

        ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
        ASSERT_TRUE (result->wasOk()) << result->getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), newText);
        EXPECT_EQ ((int) statOf (target).st_uid, c.owner);
        EXPECT_EQ ((int) statOf (target).st_gid, c.group);
        EXPECT_EQ (octal (modeOf (target)), "0666");
        // A new inode means the file was replaced; an unchanged one means it was written in place.
        EXPECT_EQ (statOf (target).st_ino != inodeBefore, c.replaced);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A new file takes the owner and group of the folder it lands in where the writer may give them;
// otherwise it gets the user's own ids. Through a link, the folder that counts is the real file's,
// not the link's.
TEST (ReplacingFileWriter, ANewFileTakesItsFoldersOwnerAndGroupWhereTheyMayBeGiven)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";

    struct Case
    {
        const char* what;
        bool asRoot;
        int folderOwner, folderGroup;
        mode_t folderMode;
        bool throughLink;       // named by a link in the scratch folder, which is root's
        int owner, group;       // the new file's
    };

    const Case cases[] = {
        { "root, a user's folder",                        true,  ordinaryId, otherId,    0755, false, ordinaryId, otherId },
        { "root, through a link into a user's folder",    true,  ordinaryId, otherId,    0755, true,  ordinaryId, otherId },
        { "a user, their own folder",                     false, ordinaryId, ordinaryId, 0755, false, ordinaryId, ordinaryId },
        { "a user, another user's folder that all may write", false, otherId, otherId,   0777, false, ordinaryId, ordinaryId },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        const auto folder = scratch.file ("folder");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (chownTo (folder, c.folderOwner, c.folderGroup));
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), c.folderMode), 0);

        const auto file = folder.getChildFile ("new.csv");
        auto target = file;

        // The link holds the full path, and sits in the scratch folder, which is root's, while the
        // file lands in the user's folder.
        if (c.throughLink)
        {
            target = scratch.file ("link");
            makeLink (target, file.getFullPathName());
        }

        const auto result = c.asRoot ? std::optional<juce::Result> (writeNewText (target))
                                     : asOrdinaryUser ([&] { return writeNewText (target); });

        ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
        ASSERT_TRUE (result->wasOk()) << result->getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), newText);
        EXPECT_EQ ((int) statOf (file).st_uid, c.owner);
        EXPECT_EQ ((int) statOf (file).st_gid, c.group);
        // Only the new file is in the folder; nothing was left beside it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// On a small mounted disk that has been filled, a write that needs more room fails before it
// changes a byte. Shrinking a file in place needs no room and succeeds.
TEST (ReplacingFileWriter, AFullDiskLeavesTheFileAsItWas)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk";

    struct Case
    {
        const char* what;
        bool folderWritable;   // false: written in place
        int oldSize, newSize;
        bool written;
    };

    const Case cases[] = {
        { "through a temporary file",            true,  8192,  20000, false },
        { "in place, longer than before",        false, 8192,  20000, false },
        { "in place, shorter: it needs no room", false, 20000, 8192,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        // When nothing can be mounted, disk.mounted is false and the test is skipped.
        quorlo::test::ScopedSmallDisk disk (scratch.file ("disk"), 64);

        if (! disk.mounted)
            GTEST_SKIP() << "no file system can be mounted here";

        // Only a writable folder lets the user make a temporary file; otherwise the folder stays
        // root's and the write goes in place.
        if (c.folderWritable)
            ASSERT_TRUE (chownTo (disk.folder, ordinaryId, ordinaryId));

        const auto target = disk.folder.getChildFile ("settings");
        const juce::String oldBytes = juce::String::repeatedString ("o", c.oldSize);
        const juce::String newBytes = juce::String::repeatedString ("n", c.newSize);
        ASSERT_TRUE (target.replaceWithText (oldBytes));
        ASSERT_TRUE (chownTo (target, ordinaryId, ordinaryId));
        // The filler takes the room that is left, so the 20000-byte writes have nowhere to go.
        ASSERT_TRUE (disk.fill ("filler"));

        quorlo::test::WatchedFileSystem watch;
        const auto result = asOrdinaryUser ([&] { return ReplacingFileWriter::replaceWith (target, newBytes.toRawUTF8(), (size_t) c.newSize); });

        ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
        EXPECT_EQ (result->wasOk(), c.written) << result->getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), c.written ? newBytes : oldBytes);
        // Two entries, the target and the filler.
        EXPECT_EQ (disk.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);   // no temporary file

        if (! c.written)
        {
            // The full disk is reported with the system's own text, after the writer's sentence.
            EXPECT_EQ (result->getErrorMessage(), "The file could not be written and was left as it was (No space left on device).");
            EXPECT_EQ (watch.first ("write", target), -1);   // not a byte of it touched
        }
    }
}

TEST (ReplacingFileWriter, AWriteInPlaceThatCannotBeMadeSafeOrFailsPartWayLeavesTheOldBytes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up a folder that another user may not write";

    // One folder for all the cases, made by root and never given away, so the ordinary user must
    // write in place.
    ScratchFolder scratch;
    const auto folder = scratch.file ("folder");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* what;
        juce::String old;
        bool cannotReserve;   // else: the write fails part way
        const char* reason;
    };

    // In the shorter-file case, "short" must still read "short" after a write that fails part way:
    // the file is neither left longer nor partly written over. When no room can be reserved,
    // nothing is written at all.
    const Case cases[] = {
        { "a part written over a longer file", newText + newText, false,
          "The file could not be written and was left as it was (Input/output error)." },
        { "a part written over a shorter file", "short", false,
          "The file could not be written and was left as it was (Input/output error)." },
        { "a file system that cannot make room", "short", true,
          "It cannot be replaced, and its file system cannot make room to write it in place safely; "
          "it was left as it was (Operation not supported)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = folder.getChildFile ("target.csv");
        ASSERT_TRUE (target.replaceWithText (c.old));
        // The target goes to the ordinary user, who may write it but not its folder.
        ASSERT_TRUE (chownTo (target, ordinaryId, ordinaryId));

        quorlo::test::WatchedFileSystem watch;

        // The watched file system answers the reservation, or the next write, with a failure, so
        // each case fails at a chosen point.
        if (c.cannotReserve)
            watch.reserveAnswer = quorlo::FileSystem::Status { quorlo::FileSystem::Problem::unsupported, "Operation not supported" };
        else
            watch.failNextWriteAfter = 10;

        const auto result = asOrdinaryUser ([&] { return writeNewText (target); });

        ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
        EXPECT_EQ (result->getErrorMessage(), c.reason);
        // In every case the old bytes remain, whichever step failed.
        EXPECT_EQ (target.loadFileAsString(), c.old);
        EXPECT_GE (watch.first ("openForUpdate", target), 0);   // it was written in place
    }
}

TEST (ReplacingFileWriter, EveryByteIsOnTheDiskBeforeItCountsAndNoTemporaryFileIsMoreOpenThanItsTarget)
{
    // A umask of 022 would open a new file to others; the temporary file must still be no more
    // open than its 0600 target.
    const auto previousMask = umask (022);

    {
        SCOPED_TRACE ("replaced");
        ScratchFolder scratch;
        const auto target = scratch.file ("private.settings");
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

        quorlo::test::WatchedFileSystem watch;
        const auto result = writeNewText (target);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        // The temporary file is found by the name pattern of the file the watcher saw created.
        const auto temporary = watch.created ("quorlo-*.tmp");
        ASSERT_NE (temporary, juce::File());

        // Looked at as it is made, written, flushed and just before it takes the target's place.
        for (const auto& call : watch.callsOn (temporary))
            if (call.mode != -1)
                EXPECT_EQ (octal ((mode_t) call.mode), "0600") << call.what;

        // The place in the record where the temporary file took the target's place.
        const auto replaced = watch.first ("replace", temporary);
        // Its bytes are flushed after the last write and before the replace, and the folder is
        // flushed after it, so the new name is on the disk too.
        EXPECT_GT (watch.last ("flush", temporary), watch.last ("write", temporary));
        EXPECT_LT (watch.last ("flush", temporary), replaced);
        EXPECT_GT (watch.last ("flushFolder", scratch.folder), replaced);
        EXPECT_GT (watch.last ("close", temporary), replaced);   // locked until it is in place
    }

    // The umask is put back before the part of the test that only root runs.
    umask (previousMask);

    if (geteuid() != 0)
        return;

    {
        // The folder stays root's, so the ordinary user writes the target in place.
        SCOPED_TRACE ("written in place");
        ScratchFolder scratch;
        const auto folder = scratch.file ("folder");
        ASSERT_TRUE (folder.createDirectory());
        const auto target = folder.getChildFile ("target.csv");
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_TRUE (chownTo (target, ordinaryId, ordinaryId));

        quorlo::test::WatchedFileSystem watch;
        const auto result = asOrdinaryUser ([&] { return writeNewText (target); });
        ASSERT_TRUE (result.has_value() && result->wasOk());

        const auto written = watch.first ("write", target);
        ASSERT_GE (written, 0);
        // Room is reserved before the first byte is written, so a full disk is found while the
        // file is still whole.
        EXPECT_LT (watch.first ("reserve", target), written);
        EXPECT_GE (watch.first ("reserve", target), 0);
        // In place too, the file is flushed after the last write and before it is closed.
        EXPECT_GT (watch.last ("flush", target), watch.last ("write", target));
        EXPECT_LT (watch.last ("flush", target), watch.last ("close", target));
    }
}

// Leftover temporary files beside the target are removed by the next write. The names that go hold
// one, eight or sixteen lowercase hexadecimal digits. Seventeen digits, none, other letters,
// capitals, or anything before or after the pattern stay. Folders and links stay, and so does a
// file that its writer still holds.
TEST (ReplacingFileWriter, LeftoverTemporaryFilesGoWithTheNextWriteButALiveOneStays)
{
    ScratchFolder scratch;
    const auto target = scratch.file ("kept.csv");
    ASSERT_TRUE (target.replaceWithText ("old"));

    struct Name { const char* name; bool leftover; };
    const Name names[] = {
        { "quorlo-1a2b3c4d.tmp", true },             // as earlier versions named them
        { "quorlo-0123456789abcdef.tmp", true },
        { "quorlo-0.tmp", true },
        { "quorlo-0123456789abcdef0.tmp", false },   // too many digits
        { "quorlo-.tmp", false },
        { "quorlo-notes.tmp", false },
        { "quorlo-ABCD.tmp", false },
        { "Quorlo-1234.tmp", false },
        { "quorlo-1234.tmp.bak", false },
        { "xquorlo-1234.tmp", false },
    };

    for (const auto& n : names)
        ASSERT_TRUE (scratch.file (n.name).replaceWithText ("left")) << n.name;

    // Named as the program names them but not a file of its own.
    ASSERT_TRUE (scratch.file ("quorlo-abc.tmp").createDirectory());
    // A link named like a temporary file stays a link, and what it points at, the target, is
    // written as usual.
    makeLink (scratch.file ("quorlo-abcd.tmp"), "kept.csv");

    // Another copy's temporary file while its writer holds it (a second open of a file in
    // this process conflicts with the lock as one in another process does).
    const auto live = scratch.file ("quorlo-5e5e5e5e.tmp");
    auto& fs = quorlo::FileSystem::native();
    quorlo::FileSystem::Handle handle;
    // The handle stays open, which keeps the lock on the live file while the write runs.
    ASSERT_TRUE (fs.createNew (live, quorlo::FileSystem::Access::usual, {}, handle).ok());

    // This write is what clears the leftovers beside it.
    ASSERT_TRUE (writeNewText (target).wasOk());

    for (const auto& n : names)
        EXPECT_EQ (scratch.file (n.name).exists(), ! n.leftover) << n.name;

    EXPECT_TRUE (scratch.file ("quorlo-abc.tmp").isDirectory());
    EXPECT_TRUE (isLink (scratch.file ("quorlo-abcd.tmp")));
    EXPECT_EQ (target.loadFileAsString(), newText);
    EXPECT_TRUE (live.existsAsFile());

    // Once its writer has let go of it, it is a leftover too.
    ASSERT_TRUE (fs.close (handle).ok());
    // Only the file that was let go is left to remove; the folder and the link named like
    // temporary files are not counted.
    EXPECT_EQ (ReplacingFileWriter::removeLeftoversBeside (target), 1);
    EXPECT_FALSE (live.exists());
}

//==============================================================================
TEST (ReplacingFileWriter, AReplacedFileKeepsItsAccessControlListAndAttributes)
{
    const ScratchFolder probeFolder;

    // Where the file system keeps no lists or user attributes, there is nothing to keep, and the
    // test is skipped.
    if (const auto why = whyNoRules (probeFolder))
        GTEST_SKIP() << *why;

    // As root, and (where the test may take their ids) as the file's owner who is not root.
    // The list names a reader; the file's group is kept out by the list, not by the bits.
    constexpr int reader = 65531, groupMember = 65532;
    const bool root = geteuid() == 0;

    struct Case
    {
        const char* what;
        std::vector<juce::StringArray> setFile, setFolder;   // commands, each before the path
        // Whether the list takes the group's read away; only then are the real reads checked at
        // the end.
        bool groupKeptOut;
    };

    // The last case gives the folder a default list that new files in it inherit. The file itself
    // has none, so its replacement must not end up with the inherited list, which the rules
    // compared below would show.
    const Case cases[] = {
        { "a list that lets one user read and keeps the group out", { { "setfacl", "-m", "g::---,u:65531:r" } }, {}, true },
        { "a list that lets a group write", { { "setfacl", "-m", "g:65530:rw" } }, {}, false },
        { "user attributes", { { "setfattr", "-n", "user.pickup", "-v", "neck, 7.2 kOhm" },
                               { "setfattr", "-n", "user.note", "-v", "0x00ff" } }, {}, false },
        { "a list and attributes", { { "setfacl", "-m", "g::---,u:65531:r,m::r" },
                                     { "setfattr", "-n", "user.pickup", "-v", "bridge" } }, {}, true },
        { "no list in a folder whose new files get one", {}, { { "setfacl", "-d", "-m", "u:65531:rw" } }, false },
    };

    for (const auto& c : cases)
    {
        for (const bool asOwner : { false, true })
        {
            if (asOwner && ! root)
                continue;

            // Each case runs as root, and again as the file's owner where root can take that
            // user's ids.
            SCOPED_TRACE (juce::String (c.what) + (asOwner ? ", as the file's owner" : ""));
            ScratchFolder scratch;
            const auto file = scratch.file ("kept.settings");
            ASSERT_TRUE (file.replaceWithText ("old"));
            ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0640), 0);

            // (A user who is not root may only give a file a group of theirs.)
            const auto group = asOwner ? ordinaryId : otherId;

            // As root, the file is root's with another group, or the ordinary user's with their
            // own group.
            if (root)
                ASSERT_TRUE (chownTo (file, asOwner ? ordinaryId : 0, group));

            // The owner needs the folder to make the temporary file.
            if (asOwner)
                ASSERT_TRUE (chownTo (scratch.folder, ordinaryId, ordinaryId));

            for (const auto& [commands, path] : { std::pair (c.setFile, file), std::pair (c.setFolder, scratch.folder) })
            {
                for (auto command : commands)
                {
                    // command is a copy, so adding the path leaves the case's table as it was.
                    command.add (path.getFullPathName());
                    ASSERT_TRUE (run (command).has_value()) << command.joinIntoString (" ");
                }
            }

            // The list and every attribute, as text, before the write; they must read the same
            // after it.
            const auto rulesBefore = rulesOf (file);
            const auto inodeBefore = statOf (file).st_ino;
            quorlo::test::WatchedFileSystem watch;
            const auto result = asOwner ? asOrdinaryUser ([&] { return writeNewText (file); })
                                        : std::optional<juce::Result> (writeNewText (file));

            ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
            ASSERT_TRUE (result->wasOk()) << result->getErrorMessage();
            EXPECT_EQ (file.loadFileAsString(), newText);
            EXPECT_NE (statOf (file).st_ino, inodeBefore);   // replaced, not written in place
            EXPECT_EQ (rulesOf (file), rulesBefore);

            // Made for its owner alone: the rest comes with the list, before the first byte.
            const auto temporary = watch.created ("quorlo-*.tmp");
            ASSERT_GE (watch.first ("create", temporary), 0);
            // The first watched call on the temporary file is its create, with no bits for group
            // or others.
            EXPECT_EQ (octal ((mode_t) watch.callsOn (temporary).front().mode & 077), "0000");
            // The rules are carried over before the first byte, so the bytes are never readable on
            // looser terms than the list allows.
            EXPECT_LT (watch.first ("takeAccessRules", temporary), watch.first ("write", temporary));

            if (root && c.groupKeptOut)
            {
                // Only root can take these ids. The named reader may open the file; a member of
                // the file's group may not, although 0640 alone would let them.
                EXPECT_TRUE (mayOpenForReading (file, reader, reader));
                EXPECT_FALSE (mayOpenForReading (file, groupMember, group));
            }
        }
    }
}

// When a replacement could not carry every rule over, the file is written in place instead, so
// none of its rules are lost.
TEST (ReplacingFileWriter, AFileWhoseRulesCannotAllBeGivenIsWrittenInPlace)
{
    struct Case
    {
        const char* what;
        bool needsRoot;   // root gives the file an attribute that its owner may not give
    };

    const Case cases[] = {
        { "an attribute that only root may set, saved by the file's owner", true },
        { "a file system that cannot take them", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.needsRoot && geteuid() != 0)
        {
            std::cout << "Left out, needs root: " << c.what << std::endl;
            continue;
        }

        ScratchFolder scratch;
        const auto file = scratch.file ("kept.settings");
        // Longer than newText, so the write in place must also cut the file.
        ASSERT_TRUE (file.replaceWithText (newText + newText));
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0640), 0);
        if (c.needsRoot)
        {
            if (! run ({ "setfattr", "-n", "security.quorlo-test", "-v", "1", file.getFullPathName() }).has_value())
            {
                std::cout << "Left out, the file system keeps no such attributes: " << c.what << std::endl;
                continue;
            }

            // File and folder go to the ordinary user, so their bits alone would allow a
            // replacement; only the attribute forces the write in place.
            ASSERT_TRUE (chownTo (file, ordinaryId, ordinaryId));
            ASSERT_TRUE (chownTo (scratch.folder, ordinaryId, ordinaryId));
        }

        const auto rulesBefore = rulesOf (file);
        const auto inodeBefore = statOf (file).st_ino;
        quorlo::test::WatchedFileSystem watch;
        std::optional<juce::Result> result;

        if (c.needsRoot)
        {
            result = asOrdinaryUser ([&] { return writeNewText (file); });
        }
        else
        {
            // The watched file system answers the carrying of the rules with "not supported", as a
            // file system without them would.
            watch.accessRulesAnswer = quorlo::FileSystem::Status { quorlo::FileSystem::Problem::unsupported, "Operation not supported" };
            result = writeNewText (file);
        }

        ASSERT_TRUE (result.has_value()) << "could not take an ordinary user's ids";
        ASSERT_TRUE (result->wasOk()) << result->getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), newText);
        // The inode is unchanged, so the file kept its rules by never being replaced.
        EXPECT_EQ (statOf (file).st_ino, inodeBefore);
        EXPECT_EQ (rulesOf (file), rulesBefore);
        EXPECT_GE (watch.first ("openForUpdate", file), 0);
        EXPECT_EQ (scratch.numEntries(), 1);   // the temporary file is gone
    }
}

TEST (ReplacingFileWriter, AFileOfMoreThanOneNameIsWrittenInPlaceForEveryName)
{
    struct Case
    {
        const char* what;
        const char* otherName;
        rlim_t sizeLimit;    // 0: none
        const char* reason;  // empty: written
    };

    const Case cases[] = {
        { "a second name beside it",        "other.settings",     0, "" },
        { "a second name in another folder", "sub/other.settings", 0, "" },
        { "a full disk",                    "other.settings",     8,
          "The file could not be written and was left as it was (File too large)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        ASSERT_TRUE (scratch.file ("sub").createDirectory());
        const auto file = scratch.file ("kept.settings");
        const auto other = scratch.file (c.otherName);
        ASSERT_TRUE (file.replaceWithText ("old"));
        // A second name for the same inode; replacing one name would leave the other on the old
        // bytes.
        ASSERT_EQ (link (file.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
        const auto inodeBefore = statOf (file).st_ino;
        std::optional<juce::Result> result;

        {
            std::optional<ScopedFileSizeLimit> limit;

            if (c.sizeLimit > 0)
                limit.emplace (c.sizeLimit);

            result = writeNewText (file);
        }

        // An empty reason means the write went through.
        EXPECT_EQ (result->getErrorMessage(), c.reason);
        const auto expected = juce::String (c.reason).isEmpty() ? newText : juce::String ("old");

        for (const auto& name : { file, other })
        {
            EXPECT_EQ (name.loadFileAsString(), expected) << name.getFileName();
            EXPECT_EQ (statOf (name).st_ino, inodeBefore) << name.getFileName();
            // Both names still share one inode with a link count of 2, so each name reads the same
            // bytes.
            EXPECT_EQ (statOf (name).st_nlink, 2u) << name.getFileName();
        }

        // numEntries counts what sits directly in the scratch folder. With both names there, that
        // is the file, the other name and sub, which makes 3; with the other name inside sub, it
        // is the file and sub, which makes 2.
        EXPECT_EQ (scratch.numEntries(), other.getParentDirectory() == scratch.folder ? 3 : 2);   // no temporary file
    }
}
