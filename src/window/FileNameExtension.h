#pragma once

#include <juce_core/juce_core.h>

namespace quorlo
{

/** The extension that a save dialog gives a name typed without one. */
struct FileNameExtension
{
    /** The file that a save dialog writes for the file chosen in it: the chosen file itself
        when its name has an extension, else the same name with the dialog's extension added
        (".quorlo" for plots, ".csv" for the export), so that the dialog that lists those
        files shows it.

        A name has an extension when what follows its last dot is the dialog's own extension,
        in any letter case, or one to four letters and nothing else ("run1.txt", "data.json").
        A dot that starts the name ("hidden") or ends it does not begin an extension, and
        neither does one followed by digits, spaces or more than four letters: "pickup.v2"
        becomes "pickup.v2.quorlo", "take.2" becomes "take.2.csv", and "pickup." becomes
        "pickup.quorlo". A name with four letters after its dot ("pickup.neck") keeps them
        as its extension.

        A folder that exists, and a file with no name (the dialog was cancelled), are
        returned as they are.
    */
    static juce::File withDefaultExtension (const juce::File& chosen, const juce::String& extension);

    /** Whether a file name has an extension, by the rule above, for a dialog whose own
        extension is the one given (with its dot).
    */
    static bool hasExtension (const juce::String& fileName, const juce::String& extension);
};

} // namespace quorlo
