#pragma once

#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorlo::test
{

/** Starts a program (searched on PATH) with the given arguments (the first is the program),
    environment entries ("NAME=value") and file actions. Returns its process id, or -1.
*/
pid_t spawnProcess (std::vector<std::string> arguments,
                    std::vector<std::string> environment,
                    const posix_spawn_file_actions_t& actions);

/** The environment of this process, as "NAME=value" entries. */
std::vector<std::string> currentEnvironment();

} // namespace quorlo::test
