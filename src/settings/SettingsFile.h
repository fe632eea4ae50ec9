#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quorlo
{

/** The per-user settings, kept in a file of JUCE's properties format (see SettingsScreen).

    It does what JUCE's properties file does for the program, a save a few seconds after a
    change and at the end, but every byte goes in and out through the file guards: the file
    is read once by the regular-file reader and only when the screen accepts it, and written
    only as bytes that the screen reads back to the same values, through the replacing
    writer (never half written; a link stays a link; owner, group and mode bits are kept).
    A temporary file that a save killed on its way left beside the file is removed when the
    set is opened, as at every save.

    A file that is not accepted is set aside beside itself, bytes and all, and the set
    starts empty on its path. One that cannot be moved gives an empty set on no file at all,
    which is neither read nor written. An accepted file that holds more than its values (a
    comment, say: see SettingsScreen::holdsMoreThanItsValues) is copied aside under the same
    kind of name before the first save, which would drop that; the file is not written
    when the copy fails. A file set aside or left unusable at the start, and a save that
    fails where nothing on the screen asked for it, go to the program's log with the reason.
*/
class SettingsFile : public juce::PropertySet,
                     private juce::Timer
{
public:
    /** What became of the thing at the settings file's path when it was opened. */
    enum class Outcome
    {
        absent,     ///< nothing there, or a link to nothing: the set starts empty and the first save
                    ///< creates the file (the one the link names)
        accepted,   ///< a regular file that reads safely and whole
        setAside,   ///< it was refused and renamed; the path is free now
        unusable    ///< it was refused and could not be moved: it must not be read
    };

    /** Opens the settings on this path; the options give the delay before a save and how
        keys are compared. The time names a file that is set aside.
    */
    static std::unique_ptr<SettingsFile> open (const juce::File& file,
                                               const juce::PropertiesFile::Options& options,
                                               juce::Time now = juce::Time::getCurrentTime());

    /** Saves what changed (a failure goes to the program's log). */
    ~SettingsFile() override;

    /** The file the set is kept in; an empty File when the one on its path could not be used. */
    const juce::File& getFile() const noexcept { return file; }

    /** What was found on the path when the set was opened (after a set-aside, what was found
        on the second look).
    */
    Outcome getOutcome() const noexcept { return outcome; }

    bool needsToBeSaved() const noexcept { return needsWriting; }

    /** Writes the file if anything changed since it was read or last written. */
    juce::Result saveIfNeeded();

    /** The same, for a save that nothing on the screen asked for: a failure also goes to the
        program's log, with the file and the reason.
    */
    juce::Result saveIfNeededOrLog();

    /** Writes the file now. When the whole set cannot be written so that it reads back (it
        would be too large, say), the file on the path is first copied aside and only the
        program's own keys are written. Fails, saying why, with the file left as it was, when
        nothing could be written or what the file holds beyond its values could not be
        copied aside.
    */
    juce::Result save();

protected:
    void propertyChanged() override;

private:
    SettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options, Outcome outcome);

    void timerCallback() override;

    /** The values without any that cannot be written even alone. */
    juce::StringPairArray writableValues();

    const juce::File file;
    const int millisecondsBeforeSaving;
    const Outcome outcome;
    bool needsWriting = false;

    /** The file's bytes as they were read, while they hold something the next save drops. */
    juce::MemoryBlock bytesToKeepAside;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

} // namespace quorlo
