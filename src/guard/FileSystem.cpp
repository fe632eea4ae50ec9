#include "guard/FileSystem.h"

#include <atomic>

namespace quorlo
{

namespace
{
std::atomic<FileSystem*> replacement { nullptr };
}

FileSystem& FileSystem::get() noexcept
{
    if (auto* fs = replacement.load())
        return *fs;

    return native();
}

FileSystem::Status FileSystem::flushAndClose (Handle& handle, Status soFar)
{
    if (soFar.ok())
        soFar = flush (handle);

    const auto closed = close (handle);
    return soFar.ok() ? closed : soFar;
}

FileSystem::ScopedUse::ScopedUse (FileSystem& r)
    : previous (replacement.exchange (&r))
{
}

FileSystem::ScopedUse::~ScopedUse()
{
    replacement.store (previous);
}

} // namespace quorlo
