#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo
{

/** The IDs of the measurement window's commands. The window passes the "Audio" command on
    to the shell's content component, which opens the audio settings dialog.
*/
namespace CommandIds
{
    enum : juce::CommandID
    {
        exportCurves  = 5,
        audioSettings = 6,
        about         = 8,
        getHelp       = 9,
        getFluxet     = 10
    };
}

} // namespace quorlo
