#pragma once

#include "guard/XmlGate.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quorlo
{

/** Keeps the settings files from harming the program.

    JUCE's properties file reads whatever lies at its path: it blocks on a named pipe, reads
    a device without end, and hands the text to its XML parser unscreened. At quit it parses
    every value once more to see whether it is XML. So a settings file is looked at here
    before JUCE may read it, and the values are looked at again before JUCE writes them.

    A file that is not a regular file, cannot be read, or is not a well-formed properties
    document that the XML gate lets through is moved aside (renamed beside itself, never
    deleted), and the program starts with defaults: what the user had is kept, and the save
    at quit writes a fresh file in its place.
*/
class SettingsScreen
{
public:
    /** What became of the thing at a settings file's path. */
    enum class Outcome
    {
        absent,     ///< nothing there: JUCE starts an empty set and may create the file
        accepted,   ///< a regular file that reads safely
        setAside,   ///< it was refused and renamed; the path is free now
        unusable    ///< it was refused and could not be moved: it must not be read
    };

    /** Screens the file at this path without ever blocking on it, and sets it aside when it
        is refused. The time names the set-aside file.
    */
    static Outcome screenFile (const juce::File& file, juce::Time now);

    /** True when these bytes, read the way JUCE's properties file reads them, are a
        properties document that the XML gate lets through, that JUCE reads whole, and whose
        values JUCE can write again in one line (see isSafeValue).
    */
    static bool isAcceptable (const void* data, size_t numBytes);

    /** Renames whatever is at this path (file, folder, pipe, link) to a sibling named after
        it with ".bad-" and the time, adding "-2", "-3"... when that name is taken, so an
        earlier set-aside file is never replaced. Returns the new path, or an empty File
        when it could not be moved.
    */
    static juce::File setAside (const juce::File& file, juce::Time now);

    /** A properties file on this path that is safe to read. A refused file is set aside
        first; one that cannot be moved gives an empty set that is neither read from nor
        stored to that path.
    */
    static std::unique_ptr<juce::PropertiesFile> open (const juce::File& file,
                                                       const juce::PropertiesFile::Options& options);

    /** True when JUCE's properties writer can parse this value, and JUCE read it back and
        write it again in one line, without harm. Text that does not start with markup
        always is.
    */
    static bool isSafeValue (const juce::String& value);

    /** The XML element in a stored value (such as the device set-up), or null when the value
        is not well-formed, the gate refuses it, or JUCE's one-line writer could not write it
        back.
    */
    static std::unique_ptr<juce::XmlElement> parseValue (const juce::String& value);

    /** Removes every value that is not safe (see isSafeValue), so the save can neither
        crash nor hang.
        Returns the number of values removed.
    */
    static int removeUnsafeValues (juce::PropertySet& settings);

    /** Writes the file if it holds changes, with the unsafe values removed first; the
        result of JUCE's saveIfNeeded.
    */
    static bool saveIfNeeded (juce::PropertiesFile& settings);

    /** The largest settings file that is read, in bytes. */
    static constexpr juce::int64 maxFileSize = XmlGate::forSettings().maxCharacters;

    /** How much JUCE reads first to check the root element's tag. */
    static constexpr size_t rootTagWindow = 8192;

    SettingsScreen() = delete;
};

} // namespace quorlo
