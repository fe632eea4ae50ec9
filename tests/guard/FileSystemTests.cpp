/*
 * Checks the guard's FileSystem layer against the disk and the system's own calls. flushAndClose
 * is driven through a table of flush and close answers set on a WatchedFileSystem, to see which
 * failure it reports and that it still closes. pathsFlushedBy runs a function in a forked, traced
 * child and lists, in order, the paths it fsyncs or fdatasyncs and its renames. That list shows
 * that a replacing write flushes its temporary file, renames it, then flushes the folder.
 * makeFolder is checked for the umask's bits, for the owner and group it gives new folders, and
 * for what it leaves alone or refuses.
 */
#include <gtest/gtest.h>

#include "guard/FileSystem.h"
#include "guard/ReplacingFileWriter.h"
#include "support/ScratchFiles.h"
#include "support/WatchedFileSystem.h"

#include <csignal>
#include <optional>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using quorlo::FileSystem;
using quorlo::ReplacingFileWriter;
using quorlo::test::ScratchFolder;
using quorlo::test::ordinaryId;
using quorlo::test::otherId;

namespace
{
// lstat, not stat, so that a link is seen as itself: the folder tests must tell a link that was
// left alone from a folder made in its place.
struct stat statOf (const juce::File& f)
{
    struct stat info {};
    lstat (f.getFullPathName().toRawUTF8(), &info);
    return info;
}

bool isFolder (const juce::File& f)  { return S_ISDIR (statOf (f).st_mode); }

/** What the function puts on the disk with the system's own calls (fsync, fdatasync): the
    paths of the files and folders, in order, as a tracer sees the calls of a child process
    that runs it, with "rename" where it renames a file. Nothing when the child cannot be
    traced here.
*/
std::optional<juce::StringArray> pathsFlushedBy (const std::function<void()>& fn)
{
    // The child runs the function and the parent traces it, so only the calls that the function
    // makes are listed.
    const auto child = ::fork();

    // The child asks to be traced, then stops itself, so that the parent can set its options
    // before the function's first call. If tracing is refused it exits with 3 before stopping; the
    // parent then sees an exit, not a stop, and answers nothing.
    if (child == 0)
    {
        if (::ptrace (PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit (3);

        ::raise (SIGSTOP);
        // _exit, not exit, so the child runs no atexit handlers and flushes no streams that it
        // shares with the parent.
        fn();
        ::_exit (0);
    }

    int status = 0;

    // The first thing the parent sees must be the child's SIGSTOP. A failed fork, a failed wait or
    // an early exit all give nothing, and the caller skips the test.
    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFSTOPPED (status))
        return std::nullopt;

    ::ptrace (PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    juce::StringArray flushed;
    // A signal caught at one stop is handed back with the next PTRACE_SYSCALL, so that the child
    // still gets it; zero hands back nothing.
    int signal = 0;

    // Each PTRACE_SYSCALL lets the child run to its next stop; a system call stops it twice, once
    // on entry and once on exit.
    for (;;)
    {
        ::ptrace (PTRACE_SYSCALL, child, nullptr, signal);
        signal = 0;

        if (::waitpid (child, &status, 0) != child || WIFEXITED (status) || WIFSIGNALED (status))
            break;

        // With PTRACE_O_TRACESYSGOOD, a system-call stop reports SIGTRAP with 0x80 added, which
        // sets it apart from a real SIGTRAP. Any other stop is a signal meant for the child.
        if (WSTOPSIG (status) != (SIGTRAP | 0x80))
        {
            signal = WSTOPSIG (status);   // the child's own, passed on
            continue;
        }

        // Only entry stops are counted, so each call is listed once, and at entry the first
        // argument is still the descriptor that was passed.
        __ptrace_syscall_info call {};
        ::ptrace (PTRACE_GET_SYSCALL_INFO, child, sizeof (call), &call);

        if (call.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;

        if (call.entry.nr == SYS_rename || call.entry.nr == SYS_renameat || call.entry.nr == SYS_renameat2)
            flushed.add ("rename");

        // The descriptor becomes a path through the child's /proc entry while the child is
        // stopped, so the descriptor is still open: an fsync of descriptor 5 in child 1234 reads
        // /proc/1234/fd/5. A file flushed before its rename is therefore listed under its
        // temporary name.
        if (call.entry.nr == SYS_fsync || call.entry.nr == SYS_fdatasync)
            flushed.add (juce::File ("/proc/" + juce::String (child) + "/fd/" + juce::String ((int) call.entry.args[0]))
                             .getLinkedTarget().getFullPathName());
    }

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return flushed;
}
} // namespace

// The first failure wins. A failure passed in as soFar is kept over any later flush or close
// failure, and a flush failure is kept over a close failure. In every case the handle is closed
// and left invalid.
TEST (FileSystem, FlushAndCloseGivesTheFirstFailureAndAlwaysCloses)
{
    using Status = FileSystem::Status;
    using Problem = FileSystem::Problem;
    const Status ok, earlier { Problem::noRoom, "No space left on device" }, flushFailed { Problem::other, "Input/output error" },
                 closeFailed { Problem::other, "Bad file descriptor" };

    struct Case
    {
        const char* what;
        Status soFar;
        std::optional<Status> flush, close;   // what they answer; nothing: the system's answer
        Status expected;
        // Whether a flush of the file is expected. When soFar already holds a failure, the flush
        // is left out and only the close is made.
        bool flushes;
    };

    // For example, "the flush and the close fail" starts from ok and gets flushFailed. It still
    // closes, and the close failure is dropped, so flushFailed comes back.
    const Case cases[] = {
        { "all well",                       ok,      {},          {},          ok,          true },
        { "a failure before",               earlier, {},          {},          earlier,     false },
        { "a failure before, and at close", earlier, {},          closeFailed, earlier,     false },
        { "the flush fails",                ok,      flushFailed, {},          flushFailed, true },
        { "the flush and the close fail",   ok,      flushFailed, closeFailed, flushFailed, true },
        { "only the close fails",           ok,      {},          closeFailed, closeFailed, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScratchFolder scratch;
        const auto file = scratch.file ("file");
        quorlo::test::WatchedFileSystem watch;
        watch.flushAnswer = c.flush;
        watch.closeAnswer = c.close;

        FileSystem::Handle handle;
        ASSERT_TRUE (FileSystem::get().createNew (file, FileSystem::Access::usual, {}, handle).ok());
        const auto status = FileSystem::get().flushAndClose (handle, c.soFar);

        EXPECT_EQ (status.problem, c.expected.problem);
        EXPECT_EQ (status.systemText, c.expected.systemText);
        // first gives the place of the first such call on the file in the watched record, or a
        // negative number when there was none.
        EXPECT_EQ (watch.first ("flush", file) >= 0, c.flushes);
        EXPECT_GE (watch.first ("close", file), 0);
        EXPECT_FALSE (handle.isValid());
    }
}

// Traces the real calls, not the watched ones. Flushing a folder must reach fsync or fdatasync on
// the folder itself. A replacing write must flush only its temporary file, then rename it, then
// flush the folder.
TEST (FileSystem, FoldersAndFilesReachTheDiskThroughTheSystemsOwnFlush)
{
    const ScratchFolder scratch;
    const auto folder = scratch.file ("folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("kept.settings");
    ASSERT_TRUE (target.replaceWithText ("old"));

    const auto folderAlone = pathsFlushedBy ([&] { FileSystem::native().flushFolder (folder); });

    // Where ptrace is refused, pathsFlushedBy gives nothing, and the test is skipped rather than
    // failed.
    if (! folderAlone.has_value())
        GTEST_SKIP() << "a child process cannot be traced here";

    EXPECT_EQ (folderAlone->joinIntoString ("\n"), folder.getFullPathName());

    // A replacing write: the new file before it takes the target's place, the folder after.
    const auto written = pathsFlushedBy ([&] { ReplacingFileWriter::replaceWith (target, "new", 3); });
    ASSERT_TRUE (written.has_value());
    // Three entries and no more: one rename, and the target itself is never flushed.
    ASSERT_EQ (written->size(), 3) << written->joinIntoString ("\n");
    EXPECT_TRUE (ReplacingFileWriter::isTemporaryName (juce::File ((*written)[0]).getFileName())) << (*written)[0];
    EXPECT_EQ ((*written)[1], "rename");
    EXPECT_EQ ((*written)[2], folder.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST (FileSystem, AFolderMadeHasTheUsualBitsForThisUser)
{
    // Each umask is taken away from 0777: with 027 both folders should get 0750, and with 0 they
    // get 0777.
    for (const mode_t mask : { 022u, 027u, 077u, 002u, 0u })
    {
        SCOPED_TRACE (juce::String::formatted ("umask %03o", (unsigned) mask));
        const ScratchFolder scratch;
        const auto upper = scratch.file ("upper");
        const auto lower = upper.getChildFile ("lower");

        // The umask is set just around the call and put back at once, so the checks and the later
        // tests run with the old one.
        const auto previous = ::umask (mask);
        const auto status = FileSystem::get().makeFolder (lower);
        ::umask (previous);

        ASSERT_TRUE (status.ok()) << status.systemText;

        for (const auto& made : { upper, lower })
            EXPECT_EQ (statOf (made).st_mode & 07777, 0777u & ~mask) << made.getFileName();
    }
}

// As root, a new folder takes the owner and group of the folder it is made in. A user who is not
// root may not give a folder away, so their folders get their own ids, even inside another user's
// folder that all may write.
TEST (FileSystem, EachFolderMadeTakesTheOwnerAndGroupOfTheOneItIsMadeInWhereTheyMayBeGiven)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders to other users";

    struct Case
    {
        const char* what;
        bool asRoot;
        int owner, group;   // of the folder that the new ones are made in
        mode_t mode;
        int newOwner, newGroup;
    };

    const Case cases[] = {
        { "root, a user's home",                              true,  ordinaryId, otherId,    0755, ordinaryId, otherId },
        { "a user, their own home",                           false, ordinaryId, ordinaryId, 0755, ordinaryId, ordinaryId },
        { "a user, another user's folder that all may write", false, otherId,    otherId,    0777, ordinaryId, ordinaryId },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScratchFolder scratch;
        const auto home = scratch.file ("home");
        ASSERT_TRUE (home.createDirectory());
        ASSERT_EQ (chown (home.getFullPathName().toRawUTF8(), (uid_t) c.owner, (gid_t) c.group), 0);
        ASSERT_EQ (chmod (home.getFullPathName().toRawUTF8(), c.mode), 0);

        // Two levels, the upper one made on the way to the lower one.
        const auto upper = home.getChildFile (".Quorlo");
        const auto lower = upper.getChildFile ("deeper");
        FileSystem::Status status { FileSystem::Problem::other, "not run" };

        if (c.asRoot)
            status = FileSystem::get().makeFolder (lower);
        else
            ASSERT_TRUE (quorlo::test::asUser (ordinaryId, ordinaryId, [&] { status = FileSystem::get().makeFolder (lower); }));

        ASSERT_TRUE (status.ok()) << status.systemText;

        for (const auto& made : { upper, lower })
        {
            SCOPED_TRACE (made.getFileName());
            EXPECT_TRUE (isFolder (made));
            EXPECT_EQ ((int) statOf (made).st_uid, c.newOwner);
            EXPECT_EQ ((int) statOf (made).st_gid, c.newGroup);
        }
    }
}

// A folder that is there is accepted as it stands, with its owner and bits unchanged. A link to a
// folder is accepted and stays a link. A file, a path below a file and a dangling link are
// refused.
TEST (FileSystem, AFolderThatIsThereIsLeftAsItIsAndAFileInTheWayIsRefused)
{
    const ScratchFolder scratch;
    auto& fs = FileSystem::get();

    const auto there = scratch.file ("there");
    ASSERT_TRUE (there.createDirectory());
    ASSERT_EQ (chmod (there.getFullPathName().toRawUTF8(), 0700), 0);
    const auto thereBefore = statOf (there);

    // As root, the scratch folder is given to another user, so that an owner taken from it would
    // show on "there".
    if (geteuid() == 0)
        ASSERT_EQ (chown (scratch.folder.getFullPathName().toRawUTF8(), (uid_t) ordinaryId, (gid_t) ordinaryId), 0);

    EXPECT_TRUE (fs.makeFolder (there).ok());
    EXPECT_EQ (statOf (there).st_uid, thereBefore.st_uid);   // not given the scratch folder's owner
    EXPECT_EQ (statOf (there).st_mode, thereBefore.st_mode);

    const auto link = scratch.file ("link");
    ASSERT_TRUE (there.createSymbolicLink (link, true));
    EXPECT_TRUE (fs.makeFolder (link).ok());
    EXPECT_TRUE (S_ISLNK (statOf (link).st_mode));

    const auto file = scratch.file ("file");
    ASSERT_TRUE (file.replaceWithText ("kept"));

    // The dangling link is made inside the loop, only on its own turn, and points at nowhere/else.
    for (const auto& refused : { file, file.getChildFile ("below"), scratch.file ("dangling") })
    {
        SCOPED_TRACE (refused.getFileName());

        if (refused.getFileName() == "dangling")
            ASSERT_TRUE (scratch.file ("nowhere/else").createSymbolicLink (refused, true));

        EXPECT_FALSE (fs.makeFolder (refused).ok());
    }

    EXPECT_EQ (file.loadFileAsString(), "kept");
    // makeFolder did not follow the dangling link to make the folders that it names.
    EXPECT_FALSE (scratch.file ("nowhere").exists());
}
