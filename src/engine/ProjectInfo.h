#pragma once

namespace quorlo
{

/** The program's name and version as the build sets them (CMake's project()): the
    application, its windows and the processor all take them from here.
*/
namespace ProjectInfo
{
    inline constexpr const char* projectName   = JUCE_APPLICATION_NAME_STRING;
    inline constexpr const char* versionString = JUCE_APPLICATION_VERSION_STRING;
}

} // namespace quorlo
