#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace quorlo::test
{

/** A fresh folder under the system's temporary folder, deleted with everything in it. */
struct ScratchFolder
{
    ScratchFolder() : folder (makeUniqueFolder()) {}

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Number of entries in the folder (to see that no temporary file is left over). */
    int numEntries() const
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                             "*");
    }

    juce::File folder;

private:
    /** mkdtemp makes the folder under a name no other test process can take meanwhile; it is
        then opened to other users as an ordinary folder is, for the tests that act as one.
    */
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("quorlo-files-test-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            return {};

        ::chmod (pattern.c_str(), 0755);
        return juce::File (juce::String (pattern));
    }
};

/** While it exists, this process may not make any file larger than the given size, so
    writes past it fail the way they do on a full disk.
*/
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** An unprivileged user and group id with no name on this machine, and a second one. */
constexpr int ordinaryId = 65534;
constexpr int otherId = 65533;

/** Runs the function on a thread of its own whose ids are the given user's and group's (and
    no other groups), so that permission bits bind it as they do not bind root. The raw
    system calls change the calling thread's ids alone, and the thread ends with them. False
    when the ids could not be taken, and the function did not run.
*/
inline bool asUser (int user, int group, const std::function<void()>& fn)
{
    bool ran = false;

    std::thread thread ([&]
    {
        if (syscall (SYS_setgroups, 0, nullptr) == 0
            && syscall (SYS_setresgid, group, group, group) == 0
            && syscall (SYS_setresuid, user, user, user) == 0)
        {
            fn();
            ran = true;
        }
    });

    thread.join();
    return ran;
}

/** A small file system of its own in memory (root only), mounted on a folder while this
    lives, so that a disk can be filled without filling the machine's.
*/
struct ScopedSmallDisk
{
    ScopedSmallDisk (const juce::File& where, int kilobytes) : folder (where)
    {
        mounted = folder.createDirectory()
               && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0,
                           ("size=" + juce::String (kilobytes) + "k,mode=0755").toRawUTF8()) == 0;
    }

    ~ScopedSmallDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    /** Writes a file that takes all the room left. */
    bool fill (const juce::String& name) const
    {
        const auto fd = ::open (folder.getChildFile (name).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (fd < 0)
            return false;

        const char block[1024] = {};

        while (::write (fd, block, sizeof (block)) > 0)
        {}

        ::close (fd);
        return true;
    }

    juce::File folder;
    bool mounted = false;
};

} // namespace quorlo::test
