/*
 * Starts a program through posix_spawnp from vectors of strings, and copies this process's
 * environment into such a vector.
 */
#include "support/SpawnProcess.h"

extern char** environ;

namespace quorlo::test
{

namespace
{
// The pointers are null-terminated as argv and envp require, and stay valid only while the strings
// live unchanged.
std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;

    for (auto& t : texts)
        pointers.push_back (t.data());

    pointers.push_back (nullptr);
    return pointers;
}
} // namespace

pid_t spawnProcess (std::vector<std::string> arguments,
                    std::vector<std::string> environment,
                    const posix_spawn_file_actions_t& actions)
{
    if (arguments.empty())
        return -1;

    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);
    pid_t pid = -1;

    // Any spawn failure gives -1.
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;

    return pid;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;

    // environ ends with a null entry.
    for (auto** e = environ; *e != nullptr; ++e)
        entries.emplace_back (*e);

    return entries;
}

} // namespace quorlo::test
