#pragma once

#include "guard/FileSystem.h"

#include <map>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace quorlo::test
{

/** While it lives, the file guards' file system: it passes every call on to the platform's
    own and notes those that write, in order, with the permission bits and owner of the
    file at that moment (a temporary file is looked at just before it takes its target's
    place). It can also make one write fail part way.
*/
class WatchedFileSystem final : public FileSystem
{
public:
    struct Call
    {
        juce::String what;      ///< "create", "write", "reserve", "setLength", "flush", "close", "replace", ...
        juce::File file;        ///< the file written, created, moved or replaced (the one moved)
        int mode = -1;          ///< its permission bits, -1 when it could not be looked at
        int owner = -1, group = -1;
    };

    std::vector<Call> calls;

    /** When set, the next write passes on only this many bytes and then fails. */
    std::optional<size_t> failNextWriteAfter;

    /** When set, what every reserve answers instead of the file system. */
    std::optional<Status> reserveAnswer;

    /** When set, what every takeAccessRulesOf answers instead of the file system. */
    std::optional<Status> accessRulesAnswer;

    /** When set, what every flush and close answers after passing the call on. */
    std::optional<Status> flushAnswer, closeAnswer;

    /** Position of the first (or last) call of this kind on this file; -1 when none. */
    int first (const juce::String& what, const juce::File& file) const
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].what == what && calls[i].file == file)
                return (int) i;

        return -1;
    }

    int last (const juce::String& what, const juce::File& file) const
    {
        for (auto i = (int) calls.size() - 1; i >= 0; --i)
            if (calls[(size_t) i].what == what && calls[(size_t) i].file == file)
                return i;

        return -1;
    }

    /** Every call on the file. */
    std::vector<Call> callsOn (const juce::File& file) const
    {
        std::vector<Call> found;

        for (const auto& c : calls)
            if (c.file == file)
                found.push_back (c);

        return found;
    }

    /** The file that a create made with a name matching the wildcard. */
    juce::File created (const juce::String& wildcard) const
    {
        for (const auto& c : calls)
            if (c.what == "create" && c.file.getFileName().matchesWildcard (wildcard, false))
                return c.file;

        return {};
    }

    //==============================================================================
    Entry lookAt (const juce::File& path, bool followLinks) override             { return fs.lookAt (path, followLinks); }
    Status followLinks (const juce::File& path, int maxLinks, juce::File& result) override { return fs.followLinks (path, maxLinks, result); }
    Status mayWrite (const juce::File& path) override                            { return fs.mayWrite (path); }

    Status readRegularFile (const juce::File& path, std::int64_t maxBytes, juce::MemoryBlock& bytes) override
    {
        return fs.readRegularFile (path, maxBytes, bytes);
    }

    Status createNew (const juce::File& path, Access access, const juce::File& model, Handle& handle) override
    {
        return noteOpened ("create", path, handle, fs.createNew (path, access, model, handle));
    }

    Status createFolder (const juce::File& path, Handle& handle) override
    {
        return noteOpened ("createFolder", path, handle, fs.createFolder (path, handle));
    }

    Status openForUpdate (const juce::File& path, Handle& handle) override
    {
        return noteOpened ("openForUpdate", path, handle, fs.openForUpdate (path, handle));
    }

    Status sizeOf (Handle handle, std::int64_t& size) override                     { return fs.sizeOf (handle, size); }
    Status readAt (Handle handle, std::int64_t offset, void* data, size_t numBytes) override { return fs.readAt (handle, offset, data, numBytes); }

    Status writeAt (Handle handle, std::int64_t offset, const void* data, size_t numBytes) override
    {
        if (failNextWriteAfter.has_value())
        {
            const auto part = std::min (numBytes, *failNextWriteAfter);
            failNextWriteAfter.reset();
            fs.writeAt (handle, offset, data, part);
            note ("write", handle);
            return { Problem::other, "Input/output error" };
        }

        return noted ("write", handle, fs.writeAt (handle, offset, data, numBytes));
    }

    Status reserve (Handle handle, std::int64_t numBytes) override
    {
        return noted ("reserve", handle, reserveAnswer.has_value() ? *reserveAnswer : fs.reserve (handle, numBytes));
    }

    Status setLength (Handle handle, std::int64_t numBytes) override      { return noted ("setLength", handle, fs.setLength (handle, numBytes)); }
    Status takeOwnerOf (Handle handle, const juce::File& model) override  { return noted ("takeOwner", handle, fs.takeOwnerOf (handle, model)); }
    Status takePermissionsOf (Handle handle, const juce::File& model) override { return noted ("takePermissions", handle, fs.takePermissionsOf (handle, model)); }
    Status takeAccessRulesOf (Handle handle, const juce::File& model) override { return noted ("takeAccessRules", handle, accessRulesAnswer.has_value() ? *accessRulesAnswer : fs.takeAccessRulesOf (handle, model)); }
    Status flush (Handle handle) override
    {
        const auto status = fs.flush (handle);
        return noted ("flush", handle, flushAnswer.has_value() ? *flushAnswer : status);
    }

    Status close (Handle& handle) override
    {
        note ("close", handle);
        open.erase (handle.value);
        const auto status = fs.close (handle);
        return closeAnswer.has_value() ? *closeAnswer : status;
    }

    Status replace (Handle& handle, const juce::File& from, const juce::File& to) override
    {
        note ("replace", from);
        const auto opened = handle.value;
        const auto status = fs.replace (handle, from, to);

        if (! handle.isValid())
        {
            note ("close", from);
            open.erase (opened);
        }

        return status;
    }

    Status moveWithoutReplacing (const juce::File& from, const juce::File& to) override
    {
        const auto status = fs.moveWithoutReplacing (from, to);
        note ("move", from);
        return status;
    }

    Status flushFolder (const juce::File& folder) override
    {
        note ("flushFolder", folder);
        return fs.flushFolder (folder);
    }

    Status remove (const juce::File& path) override
    {
        note ("remove", path);
        return fs.remove (path);
    }

    bool removeIfAbandoned (const juce::File& path) override   { return fs.removeIfAbandoned (path); }

private:
    /** Notes a call that opened (or made) a file, and the handle it gave, when it succeeded; the
        handle is taken by reference so that it is read after the call has filled it in. */
    Status noteOpened (const juce::String& what, const juce::File& path, const Handle& handle, Status status)
    {
        if (status.ok())
        {
            if (handle.isValid())
                open[handle.value] = path;

            note (what, path);
        }

        return status;
    }

    void note (const juce::String& what, const juce::File& file)
    {
        struct stat info;
        Call call { what, file };

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
        {
            call.mode = (int) (info.st_mode & 07777);
            call.owner = (int) info.st_uid;
            call.group = (int) info.st_gid;
        }

        calls.push_back (call);
    }

    void note (const juce::String& what, Handle handle)
    {
        note (what, open.count (handle.value) != 0 ? open[handle.value] : juce::File());
    }

    Status noted (const juce::String& what, Handle handle, Status status)
    {
        note (what, handle);
        return status;
    }

    FileSystem& fs = FileSystem::native();
    std::map<std::intptr_t, juce::File> open;
    ScopedUse use { *this };
};

} // namespace quorlo::test
