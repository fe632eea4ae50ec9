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

    /** The most bytes of UTF-8 a file name may take: the usual limit of file systems. (A
        Windows name may have 255 UTF-16 units, which so many bytes never exceed.)
    */
    static constexpr int maxNameBytes = 255;

    /** A name that the file system takes, made from a proposed one for a dialog with this
        extension: control characters are removed (see withoutControlCharacters()), and the name is cut on a character boundary so that it fits in maxNameBytes
        once the dialog has added its extension (an extension of its own is kept instead).
    */
    /** The name without its control characters: C0 (tab and line ends among them), DEL and C1. */
    static juce::String withoutControlCharacters (const juce::String& name);


    static juce::String fittedName (const juce::String& proposed, const juce::String& extension);

    /** Fails, saying why, when a chosen file's name is longer than file systems take. */
    static juce::Result checkNameLength (const juce::File& chosen);
};

} // namespace quorlo
