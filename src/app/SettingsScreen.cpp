#include "app/SettingsScreen.h"

#include <cstring>
#include <limits>

namespace quorlo
{

namespace
{
constexpr const char* rootTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";
constexpr const char* deviceSetupKey = "audioSetup";

const juce::XmlElement::TextFormat oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();

/** JUCE's single-line writer, which a stored element value is read through and which the
    holder uses on the device set-up it stores, writes an element that follows text in its
    parent as if it were indented, and then hands its line break, which is null in that
    form, to strlen. So no such element may reach it.
*/
bool hasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasElementAfterText (*child))
            return true;
    }

    return false;
}

/** The keys and values of a properties document, read as JUCE's properties file reads them,
    or nothing when the gate refuses the text, the root is not a properties element, or a
    value's element could not be written as one line.
*/
std::optional<juce::StringPairArray> valuesIn (const juce::String& text)
{
    const auto document = XmlGate::parse (text, XmlGate::forSettings());

    if (document == nullptr || ! document->hasTagName (rootTag))
        return std::nullopt;

    juce::StringPairArray values (false);

    for (auto* value : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        if (auto* first = value->getFirstChildElement())
        {
            if (hasElementAfterText (*first))
                return std::nullopt;

            values.set (name, first->toString (oneLine));
        }
        else
        {
            values.set (name, value->getStringAttribute (valueAttribute));
        }
    }

    return values;
}

std::optional<juce::StringPairArray> valuesInBytes (const juce::MemoryBlock& bytes)
{
    const auto text = SettingsScreen::decodeText (bytes.getData(), bytes.getSize());
    return text.has_value() ? valuesIn (*text) : std::nullopt;
}

juce::MemoryBlock bytesOf (const juce::XmlElement& document)
{
    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    return out.getMemoryBlock();
}

/** The value as a child element, when it is one line of XML that comes back from a settings
    file as exactly the same text; null for any other value, which is then stored as text.
*/
std::unique_ptr<juce::XmlElement> storedAsElement (const juce::String& value)
{
    // JUCE's one-line form starts with the tag, never with white space or a declaration.
    if (! value.startsWithChar ('<'))
        return nullptr;

    auto element = SettingsScreen::parseValue (value);

    if (element == nullptr)
        return nullptr;

    // The element alone in a file of its own, at the depth it has in the settings file: it
    // must come back as the very same text (not only in JUCE's one-line form of it).
    juce::XmlElement probe (rootTag);
    auto* entry = probe.createNewChildElement (valueTag);
    entry->setAttribute (nameAttribute, "value");
    entry->addChildElement (new juce::XmlElement (*element));

    juce::StringPairArray single (false);
    single.set ("value", value);
    const auto back = valuesInBytes (bytesOf (probe));

    if (! back.has_value() || *back != single)
        return nullptr;

    return element;
}

/** The properties document for these values, each a child element where storedAsElement
    allows and text otherwise.
*/
juce::XmlElement documentFor (const juce::StringPairArray& values)
{
    juce::XmlElement document (rootTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement (valueTag);
        entry->setAttribute (nameAttribute, values.getAllKeys()[i]);

        if (auto element = storedAsElement (values.getAllValues()[i]))
            entry->addChildElement (element.release());
        else
            entry->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    return document;
}

juce::StringPairArray makeLargestProgramValues()
{
    // A device name as long as any system gives, in characters that are written as references.
    const auto longName = juce::String::repeatedString (juce::String::charToString (0x3a9), 256);

    juce::XmlElement setup ("DEVICESETUP");

    for (auto* attribute : { "deviceType", "audioOutputDeviceName", "audioInputDeviceName", "audioDeviceName",
                             "audioDeviceRate", "audioDeviceBufferSize", "audioDeviceInChans", "audioDeviceOutChans",
                             "defaultMidiOutput" })
        setup.setAttribute (attribute, longName);

    juce::StringPairArray values (false);
    values.set (deviceSetupKey, setup.toString (oneLine));
    values.set ("filterState", juce::String::repeatedString ("A", 8192));   // a stored state is under 1 KB
    values.set ("windowX", juce::String (std::numeric_limits<int>::min()));
    values.set ("windowY", juce::String (std::numeric_limits<int>::min()));
    return values;
}
} // namespace

std::optional<juce::String> SettingsScreen::decodeText (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto bigEndian = numBytes >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);
    const auto littleEndian = numBytes >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes);

    if (bigEndian || littleEndian)
    {
        if (numBytes % 2 != 0)
            return std::nullopt;

        const auto unitAt = [&] (size_t i) -> juce::uint32
        {
            return bigEndian ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1])
                             : (juce::uint32) (bytes[i] | (bytes[i + 1] << 8));
        };

        juce::Array<juce::juce_wchar> characters;
        characters.ensureStorageAllocated ((int) (numBytes / 2));

        for (size_t i = 2; i < numBytes; i += 2)
        {
            const auto unit = unitAt (i);

            if (unit == 0 || (unit >= 0xdc00 && unit < 0xe000))
                return std::nullopt;

            if (unit >= 0xd800 && unit < 0xdc00)
            {
                if (i + 2 >= numBytes)
                    return std::nullopt;

                const auto low = unitAt (i + 2);

                if (low < 0xdc00 || low >= 0xe000)
                    return std::nullopt;

                characters.add ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                i += 2;
            }
            else
            {
                characters.add ((juce::juce_wchar) unit);
            }
        }

        characters.add (0);
        return juce::String (juce::CharPointer_UTF32 (characters.getRawDataPointer()));
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    const auto* chars = reinterpret_cast<const char*> (bytes);

    // A NUL would end JUCE's string early, and the rest of the file would go unread.
    if (numBytes == 0 || std::memchr (chars, 0, numBytes) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (chars, (int) numBytes))
        return std::nullopt;

    return juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + numBytes));
}

std::optional<juce::StringPairArray> SettingsScreen::read (const void* data, size_t numBytes)
{
    if (numBytes > (size_t) maxFileSize)
        return std::nullopt;

    const auto text = decodeText (data, numBytes);

    if (! text.has_value())
        return std::nullopt;

    auto values = valuesIn (*text);

    if (! values.has_value())
        return std::nullopt;

    // The quit's save writes these values again, with the program's own keys set anew: no
    // larger than the largest the program stores, except for the device set-up, which the
    // device manager may give back just as it read it from this file.
    auto atQuit = *values;
    atQuit.addArray (largestProgramValues());

    if (! write (atQuit).has_value())
        return std::nullopt;

    if (values->getAllKeys().contains (deviceSetupKey))
    {
        atQuit.set (deviceSetupKey, (*values)[deviceSetupKey]);

        if (! write (atQuit).has_value())
            return std::nullopt;
    }

    return values;
}

std::optional<juce::MemoryBlock> SettingsScreen::write (const juce::StringPairArray& values)
{
    auto bytes = bytesOf (documentFor (values));

    if (bytes.getSize() > (size_t) maxFileSize)
        return std::nullopt;

    const auto back = valuesInBytes (bytes);

    if (! back.has_value() || *back != values)
        return std::nullopt;

    return bytes;
}

std::unique_ptr<juce::XmlElement> SettingsScreen::parseValue (const juce::String& value)
{
    auto xml = XmlGate::parse (value, XmlGate::forSettings());

    if (xml != nullptr && hasElementAfterText (*xml))
        return nullptr;

    return xml;
}

const juce::StringArray& SettingsScreen::programKeys()
{
    static const juce::StringArray keys { deviceSetupKey, "filterState", "windowX", "windowY" };
    return keys;
}

const juce::StringPairArray& SettingsScreen::largestProgramValues()
{
    static const auto values = makeLargestProgramValues();
    return values;
}

} // namespace quorlo
