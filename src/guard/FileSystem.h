#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quorlo
{

/** What the file guards ask of the operating system, at the level of what they do with a
    file, so that their logic is the same on every platform. One implementation per platform
    is chosen by the build (native/FileSystem_posix.cpp, ...); tests may put another in its
    place (ScopedUse) to watch the calls, count the flushes and look at a file while it exists.

    Paths are taken as they are given; where an operation follows symbolic links it says so.
    Every operation that can fail returns a Status with the kind of problem, which the guards
    act on, and the system's own words for it, which they pass on to the user.
*/
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    /** The kinds of failure that the guards tell apart. */
    enum class Problem
    {
        none,
        missing,        ///< nothing there, or a link that leads to nothing
        denied,         ///< this user may not do it
        exists,         ///< the name is taken
        folder,         ///< a folder where a file was wanted
        notRegular,     ///< a pipe, device or socket where a file was wanted
        tooLarge,       ///< more bytes than the caller allows
        noRoom,         ///< the disk or the user's share of it is full
        unsupported,    ///< the file system cannot do it
        other
    };

    struct Status
    {
        Problem problem = Problem::none;
        juce::String systemText;   ///< the system's words for the problem, such as "Permission denied"

        bool ok() const noexcept { return problem == Problem::none; }
    };

    /** A failure in words for the user: the sentence, then the system's words for the
        problem ("The file may not be written (Permission denied).").
    */
    static juce::Result failure (const juce::String& sentence, const Status& status);

    /** What is at a path. */
    enum class Kind
    {
        none,       ///< nothing (or, when links are followed, a link to nothing)
        regular,
        folder,
        link,       ///< a symbolic link (only when links are not followed)
        other,      ///< a pipe, device or socket
        unknown     ///< the path cannot be looked at; the status says why
    };

    struct Entry
    {
        Kind kind = Kind::none;
        Status status;
        int numNames = 1;   ///< how many names (hard links) the file has, where the system tells
    };

    /** An open file; what it holds is the platform's own. */
    struct Handle
    {
        std::intptr_t value = -1;
        bool isValid() const noexcept { return value != -1; }
    };

    //==============================================================================
    /** What is at the path, the link itself or what it leads to. */
    virtual Entry lookAt (const juce::File& path, bool followLinks) = 0;

    /** The path that a path names once its chain of symbolic links has been followed; the
        file at its end need not exist. Fails when the chain is longer than maxLinks or a
        link cannot be read.
    */
    virtual Status followLinks (const juce::File& path, int maxLinks, juce::File& result) = 0;

    /** Whether this user may write the existing file at the path (links followed). */
    virtual Status mayWrite (const juce::File& path) = 0;

    //==============================================================================
    /** Reads the whole of a regular file (links followed) of at most maxBytes bytes. Never
        waits: a pipe or device is refused, also one put in place of the file while it is
        opened. A file that holds more than maxBytes, also one that grows while it is read,
        is refused (tooLarge).
    */
    virtual Status readRegularFile (const juce::File& path, std::int64_t maxBytes, juce::MemoryBlock& bytes) = 0;

    //==============================================================================
    /** Who may read a new file while it is written. */
    enum class Access
    {
        usual,              ///< the permissions a new file of this user usually gets
        ownerOnly,          ///< its owner alone
        noMoreThanModel     ///< no more than the model file (links followed): what its owner may
                            ///< do, for its owner alone, until takeAccessRulesOf gives it the rest;
                            ///< its owner alone when the model cannot be looked at
    };

    /** Creates a new file that must not exist yet, open for writing, never through a link.
        While it is open it is locked, so that removeIfAbandoned leaves it alone.
    */
    virtual Status createNew (const juce::File& path, Access access, const juce::File& model, Handle& handle) = 0;

    /** Creates a new folder that must not exist yet, with the permissions a new folder of
        this user usually gets, and opens it so that takeOwnerOf can give it another owner.
        The folder is made (and the status ok) even where this user may not open it; the
        handle is then invalid.

        This one makes it through JUCE and opens nothing, which serves a platform where a
        folder's owner is the user who makes it and its access comes from its parent.
    */
    virtual Status createFolder (const juce::File& path, Handle& handle);

    /** Makes the folder (links followed) and any missing folders above it, as far as they
        are missing; each folder made takes the owner and group of the one it is made in,
        where this user may give them (root making a folder in a user's home gives it to
        that user), and is this user's otherwise. Succeeds when the folder exists.
    */
    Status makeFolder (const juce::File& folder);

    /** Opens an existing regular file (links followed) for reading and writing in place. */
    virtual Status openForUpdate (const juce::File& path, Handle& handle) = 0;

    virtual Status sizeOf (Handle handle, std::int64_t& size) = 0;

    /** Reads exactly numBytes from the offset. */
    virtual Status readAt (Handle handle, std::int64_t offset, void* data, size_t numBytes) = 0;

    /** Writes all the bytes at the offset, going on after short writes. */
    virtual Status writeAt (Handle handle, std::int64_t offset, const void* data, size_t numBytes) = 0;

    /** Makes sure that the file has room on the disk for its first numBytes, so that writing
        them cannot run out of space. Fails with unsupported where the file system cannot
        promise that, and with noRoom when there is not enough.
    */
    virtual Status reserve (Handle handle, std::int64_t numBytes) = 0;

    /** Cuts or extends the file to the length. */
    virtual Status setLength (Handle handle, std::int64_t numBytes) = 0;

    /** Gives the open file the owner and group of the model file (links followed), as far
        as they differ. Fails with denied when this user may not give them.
    */
    virtual Status takeOwnerOf (Handle handle, const juce::File& model) = 0;

    /** Gives the open file the permissions of the model file (links followed). */
    virtual Status takePermissionsOf (Handle handle, const juce::File& model) = 0;

    /** Gives the open file what else the model file (links followed) holds that decides who
        may do what with it or describes it: its access control list and its extended
        attributes. Fails when any of them cannot be given, the file then holding a part of
        them. Where the platform keeps them through replace itself, this does nothing.
    */
    virtual Status takeAccessRulesOf (Handle handle, const juce::File& model) = 0;

    /** Puts everything written to the file on the disk. */
    virtual Status flush (Handle handle) = 0;

    /** Closes the file (and so lets go of its lock); the handle is invalid afterwards, even
        when closing fails.
    */
    virtual Status close (Handle& handle) = 0;

    /** Flushes the file when nothing has failed so far, then closes it; the first failure,
        or success.
    */
    Status flushAndClose (Handle& handle, Status soFar);

    //==============================================================================
    /** Puts the file at from, which createNew made and the handle holds, in the place of the
        one at to, in one step: a reader sees the old file or the new one, never neither.
        Neither path is followed through links. A platform that keeps the replaced file's
        access rules and attributes only for a file no one holds open closes the handle
        first (it is invalid afterwards, even when replacing fails).
    */
    virtual Status replace (Handle& handle, const juce::File& from, const juce::File& to) = 0;

    /** Renames from (whatever it is, links not followed) to to, failing with exists when
        something is at to already, which is never replaced.
    */
    virtual Status moveWithoutReplacing (const juce::File& from, const juce::File& to) = 0;

    /** Puts on the disk the folder's record of the names in it, so that a file made, renamed
        or replaced in it is found there after a crash.
    */
    virtual Status flushFolder (const juce::File& folder) = 0;

    /** Removes a file (never what a link leads to). */
    virtual Status remove (const juce::File& path) = 0;

    /** Removes a regular file that no open handle of createNew still holds, in this or any
        other process; true when it was removed. Anything else is left as it is.
    */
    virtual bool removeIfAbandoned (const juce::File& path) = 0;

    //==============================================================================
    /** The one the guards use: the platform's own, or a test's while its ScopedUse lives. */
    static FileSystem& get() noexcept;

    /** The platform's own (defined in the platform's file). */
    static FileSystem& native();

    /** Puts another in place of the one in use for as long as it lives. */
    class ScopedUse
    {
    public:
        explicit ScopedUse (FileSystem& replacement);
        ~ScopedUse();

    private:
        FileSystem* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedUse)
    };
};

} // namespace quorlo
