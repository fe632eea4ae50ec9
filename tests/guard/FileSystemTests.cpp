#include <gtest/gtest.h>

#include "guard/FileSystem.h"
#include "support/ScratchFiles.h"

#include <sys/stat.h>
#include <unistd.h>

using quorlo::FileSystem;
using quorlo::test::ScratchFolder;
using quorlo::test::ordinaryId;
using quorlo::test::otherId;

namespace
{
struct stat statOf (const juce::File& f)
{
    struct stat info {};
    lstat (f.getFullPathName().toRawUTF8(), &info);
    return info;
}

bool isFolder (const juce::File& f)  { return S_ISDIR (statOf (f).st_mode); }
} // namespace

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

TEST (FileSystem, AFolderThatIsThereIsLeftAsItIsAndAFileInTheWayIsRefused)
{
    const ScratchFolder scratch;
    auto& fs = FileSystem::get();

    const auto there = scratch.file ("there");
    ASSERT_TRUE (there.createDirectory());
    ASSERT_EQ (chmod (there.getFullPathName().toRawUTF8(), 0700), 0);
    const auto thereBefore = statOf (there);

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

    for (const auto& refused : { file, file.getChildFile ("below"), scratch.file ("dangling") })
    {
        SCOPED_TRACE (refused.getFileName());

        if (refused.getFileName() == "dangling")
            ASSERT_TRUE (scratch.file ("nowhere/else").createSymbolicLink (refused, true));

        EXPECT_FALSE (fs.makeFolder (refused).ok());
    }

    EXPECT_EQ (file.loadFileAsString(), "kept");
    EXPECT_FALSE (scratch.file ("nowhere").exists());
}
