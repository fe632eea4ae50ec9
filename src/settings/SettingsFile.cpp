#include "settings/SettingsFile.h"

#include "guard/FileSystem.h"
#include "guard/RegularFileReader.h"
#include "guard/ReplacingFileWriter.h"
#include "guard/SetAside.h"
#include "settings/SettingsScreen.h"

namespace quorlo
{

namespace
{
/** Whether anything is at the path. A symbolic link that leads to nothing (yet) counts as
    nothing: it stays, and the first save makes the file it names.
*/
bool isAnythingAt (const juce::File& file)
{
    auto& fs = FileSystem::get();
    const auto kind = fs.lookAt (file, false).kind;

    if (kind == FileSystem::Kind::link)
        return fs.lookAt (file, true).kind != FileSystem::Kind::none;

    return kind != FileSystem::Kind::none && kind != FileSystem::Kind::unknown;
}

/** Keeps whatever is on the path before the program writes a smaller set over it: a copy
    of a file it can read (a link stays in place), or else the thing itself, moved. Fails,
    saying why, when something would be lost.
*/
juce::Result keepAside (const juce::File& file)
{
    if (! isAnythingAt (file))
        return juce::Result::ok();

    const auto now = juce::Time::getCurrentTime();
    FileSystem::Status failure;

    // Another copy of the program may have written more than this one reads; the copy is
    // never read, so any size the program could have written will do.
    if (const auto read = RegularFileReader::read (file, 4 * SettingsScreen::maxFileSize); read.wasRead())
        return SetAside::copyAside (file, *read.bytes, now, &failure) != juce::File()
                   ? juce::Result::ok()
                   : FileSystem::failure ("The settings file could not be copied aside", failure);

    return SetAside::moveAside (file, now, &failure) != juce::File()
               ? juce::Result::ok()
               : FileSystem::failure ("The settings file could not be moved aside", failure);
}

/** Why a file at the settings file's path was not accepted. */
juce::String refusal (const RegularFileReader::Contents& read)
{
    if (! read.wasRead())
        return read.status.problem == FileSystem::Problem::tooLarge
                   ? "it is larger than a settings file can be"
                   : "it could not be read (" + read.status.systemText + ")";

    return "it is not a settings file this program reads";
}
} // namespace

std::unique_ptr<SettingsFile> SettingsFile::open (const juce::File& file,
                                                  const juce::PropertiesFile::Options& options,
                                                  juce::Time now)
{
    // What a save that was killed left beside the file goes at the next start.
    ReplacingFileWriter::removeLeftoversBeside (file);

    bool movedAside = false;

    // After a set-aside the path is looked at once more: another copy of the program may have
    // written its settings there in the meantime.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (! isAnythingAt (file))
            return std::unique_ptr<SettingsFile> (new SettingsFile (file, options, movedAside ? Outcome::setAside : Outcome::absent));

        const auto read = RegularFileReader::read (file, SettingsScreen::maxFileSize);

        if (read.wasRead())
        {
            if (const auto reading = SettingsScreen::readAll (read.bytes->getData(), read.bytes->getSize()); reading.values.has_value())
            {
                std::unique_ptr<SettingsFile> settings (new SettingsFile (file, options, Outcome::accepted));
                settings->getAllProperties().addArray (*reading.values);

                if (reading.holdsMoreThanItsValues)
                    settings->bytesToKeepAside = *read.bytes;

                return settings;
            }
        }

        // The settings start empty either way, which the window does not show: the log says why.
        const auto found = "The settings file \"" + file.getFullPathName() + "\" was not used: " + refusal (read);
        FileSystem::Status failure;
        const auto aside = SetAside::moveAside (file, now, &failure);

        if (aside == juce::File())
        {
            juce::Logger::writeToLog (found + ". " + FileSystem::failure ("It could not be moved aside, so no settings are stored this time",
                                                                          failure).getErrorMessage());
            break;
        }

        juce::Logger::writeToLog (found + ". It was moved aside to \"" + aside.getFullPathName() + "\".");
        movedAside = true;
    }

    return std::unique_ptr<SettingsFile> (new SettingsFile ({}, options, Outcome::unusable));
}

SettingsFile::SettingsFile (const juce::File& f, const juce::PropertiesFile::Options& options, Outcome o)
    : juce::PropertySet (options.ignoreCaseOfKeyNames),
      file (f),
      millisecondsBeforeSaving (options.millisecondsBeforeSaving),
      outcome (o)
{
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeededOrLog();
}

juce::Result SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return needsWriting ? save() : juce::Result::ok();
}

juce::Result SettingsFile::saveIfNeededOrLog()
{
    const auto saved = saveIfNeeded();

    // A set on no file at all has been logged at the start already, with the file it found.
    if (saved.failed())
        juce::Logger::writeToLog ("The settings were not stored" + (file == juce::File() ? juce::String() : " in \"" + file.getFullPathName() + "\"")
                                  + ": " + saved.getErrorMessage());

    return saved;
}

juce::StringPairArray SettingsFile::writableValues()
{
    const auto& all = getAllProperties();
    juce::StringPairArray values (false);

    for (int i = 0; i < all.size(); ++i)
    {
        juce::StringPairArray single (false);
        single.set (all.getAllKeys()[i], all.getAllValues()[i]);

        if (SettingsScreen::write (single).has_value())
            values.addArray (single);
    }

    return values;
}

juce::Result SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    if (file == juce::File())
        return juce::Result::fail ("The settings file found at the start could not be moved aside, so there is none to write.");

    // Values that can all be written together can each be written alone: only a set that
    // cannot be written whole is looked at value by value.
    auto bytes = SettingsScreen::write (getAllProperties());

    if (! bytes.has_value())
    {
        const auto values = writableValues();
        bytes = SettingsScreen::write (values);

        if (! bytes.has_value())
        {
            juce::StringPairArray programValues (false);

            for (const auto& key : SettingsScreen::programKeys())
                if (values.getAllKeys().contains (key))
                    programValues.set (key, values[key]);

            bytes = SettingsScreen::write (programValues);

            if (! bytes.has_value())
                return juce::Result::fail ("The settings are too large to be written so that they read back.");

            if (const auto kept = keepAside (file); kept.failed())
                return kept;

            bytesToKeepAside.reset();   // the whole file is aside now
        }
    }

    // What the file held beyond its values goes aside, once, before the first save drops it.
    if (! bytesToKeepAside.isEmpty())
    {
        FileSystem::Status failure;

        if (SetAside::copyAside (file, bytesToKeepAside, juce::Time::getCurrentTime(), &failure) == juce::File())
            return FileSystem::failure ("What the settings file holds beyond its values could not be copied aside", failure);

        bytesToKeepAside.reset();
    }

    // The settings folder is made at the first save, as JUCE's properties file makes it, but
    // owned by the owner of the home it is made in where this user may give it.
    if (const auto folder = FileSystem::get().makeFolder (file.getParentDirectory()); ! folder.ok())
        return FileSystem::failure ("The settings folder cannot be made", folder);

    if (const auto written = ReplacingFileWriter::replaceWith (file, *bytes); written.failed())
        return written;

    needsWriting = false;
    return juce::Result::ok();
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeededOrLog();
}

} // namespace quorlo
