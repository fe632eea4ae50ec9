#pragma once

#include "settings/SettingsScreen.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace quorlo::test
{

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** A settings file holding these values as text, escaped as any writer escapes them. */
inline juce::String settingsWithText (std::initializer_list<std::pair<juce::String, juce::String>> values)
{
    juce::XmlElement document ("PROPERTIES");

    for (const auto& [name, value] : values)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", name);
        entry->setAttribute ("val", value);
    }

    return document.toString();
}

/** The text in UTF-16 after its byte-order mark, characters beyond 16 bits as surrogate pairs. */
inline juce::MemoryBlock utf16 (const juce::String& text, bool bigEndian = false)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) (bigEndian ? 0xfe : 0xff));
    out.writeByte ((char) (bigEndian ? 0xff : 0xfe));

    const auto unit = [&] (juce::uint32 u)
    {
        bigEndian ? out.writeShortBigEndian ((short) u) : out.writeShort ((short) u);
    };

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = (juce::uint32) t.getAndAdvance();

        if (c < 0x10000)
        {
            unit (c);
        }
        else
        {
            unit (0xd800 + ((c - 0x10000) >> 10));
            unit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }

    return out.getMemoryBlock();
}

/** A settings file of count values of 65 000 characters made of the filler: count * 65 KB
    on disk, within every bound but the size.
*/
inline juce::String settingsOfBigValues (const juce::String& filler, int count)
{
    juce::String values;

    for (int i = 0; i < count; ++i)
        values << "<VALUE name=\"v" << i << "\" val=\"" << juce::String::repeatedString (filler, 65000 / filler.length()) << "\"/>";

    return "<PROPERTIES>" + values + "</PROPERTIES>";
}

/** The file that JUCE's own properties file, which stored the settings before the program
    wrote them itself, writes for these values.
*/
inline juce::MemoryBlock writtenByJucesPropertiesFile (const juce::StringPairArray& values)
{
    const juce::TemporaryFile temporary;

    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (temporary.getFile(), options);

        for (int i = 0; i < values.size(); ++i)
            properties.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

        properties.save();
    }

    juce::MemoryBlock bytes;
    temporary.getFile().loadFileAsData (bytes);
    return bytes;
}

/** Values that the program writes as a file of exactly this many bytes (a little under 1 MiB
    or a little over): its own keys at their largest, and filler of one byte per character.
*/
inline juce::StringPairArray valuesWrittenInBytes (size_t numBytes)
{
    auto values = SettingsScreen::largestProgramValues();

    for (int i = 0; i < 15; ++i)
        values.set ("filler" + juce::String (i), juce::String::repeatedString ("x", 65000));

    values.set ("last", {});
    const auto withoutLast = SettingsScreen::write (values)->getSize();
    values.set ("last", juce::String::repeatedString ("x", (int) (numBytes - withoutLast)));
    return values;
}

/** A file of exactly this many bytes that holds few characters and writes back small: an
    empty set and a comment of two-byte letters, which the gate counts as one character each.
*/
inline juce::MemoryBlock fileOfTwoByteLetters (size_t numBytes)
{
    std::string text ("<PROPERTIES/><!--");
    const auto filler = numBytes - text.size() - 3;

    for (size_t i = 0; i < filler / 2; ++i)
        text += "\xc3\xa9";

    text += std::string (filler % 2, 'x') + "-->";
    return { text.data(), text.size() };
}

} // namespace quorlo::test
