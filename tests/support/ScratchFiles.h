#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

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

} // namespace quorlo::test
