#include "settings/SettingsScreen.h"

#include "settings/StoredSession.h"

#include <limits>
#include <map>

namespace quorlo
{

namespace
{
constexpr const char* rootTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";
constexpr const char* deviceSetupKey = StoredSession::deviceSetupKey;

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

/** The code point of the UTF-8 sequence at bytes[i], moving i past it; -1 when it is not a
    sequence that UTF-8 allows: a stray continuation byte, a sequence cut short, an overlong
    form, a surrogate (as CESU-8 writes them) or a code point beyond U+10FFFF.
*/
juce::int64 nextUtf8 (const juce::uint8* bytes, size_t numBytes, size_t& i) noexcept
{
    const juce::uint32 lead = bytes[i];

    if (lead < 0x80)
    {
        ++i;
        return lead;
    }

    size_t length = 0;

    if ((lead & 0xe0) == 0xc0)
        length = 2;
    else if ((lead & 0xf0) == 0xe0)
        length = 3;
    else if ((lead & 0xf8) == 0xf0)
        length = 4;
    else
        return -1;

    if (numBytes - i < length)
        return -1;

    auto c = lead & (0x7fu >> length);

    for (size_t k = 1; k < length; ++k)
    {
        if ((bytes[i + k] & 0xc0) != 0x80)
            return -1;

        c = (c << 6) | (bytes[i + k] & 0x3fu);
    }

    constexpr juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };

    if (c < smallest[length] || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff)
        return -1;

    i += length;
    return c;
}

/** The properties document in this text: null when the gate refuses the text or the root is
    not a properties element. leftOut as XmlGate::parse gives it.
*/
std::unique_ptr<juce::XmlElement> propertiesDocument (const juce::String& text, bool* leftOut = nullptr)
{
    auto document = XmlGate::parse (text, XmlGate::forSettings(), leftOut);

    if (document == nullptr || ! document->hasTagName (rootTag))
        return nullptr;

    return document;
}

/** The keys and values of a properties document, read as JUCE's properties file reads them,
    or nothing when a value's element could not be written as one line.
*/
std::optional<juce::StringPairArray> valuesOf (const juce::XmlElement& document)
{
    juce::StringPairArray values (false);

    for (auto* value : document.getChildWithTagNameIterator (valueTag))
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

std::optional<juce::StringPairArray> valuesIn (const juce::String& text)
{
    const auto document = propertiesDocument (text);
    return document != nullptr ? valuesOf (*document) : std::nullopt;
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

/** What storedAsElement gives for each value, worked out once for all the writes of one look
    at a file (a start writes the same values more than once).
*/
class StoredElements
{
public:
    std::unique_ptr<juce::XmlElement> elementFor (const juce::String& value)
    {
        if (! value.startsWithChar ('<'))
            return nullptr;

        auto found = known.find (value);

        if (found == known.end())
            found = known.emplace (value, storedAsElement (value)).first;

        return found->second != nullptr ? std::make_unique<juce::XmlElement> (*found->second) : nullptr;
    }

private:
    std::map<juce::String, std::unique_ptr<juce::XmlElement>> known;
};

/** The properties document for these values, each a child element where storedAsElement
    allows and text otherwise.
*/
juce::XmlElement documentFor (const juce::StringPairArray& values, StoredElements& elements)
{
    juce::XmlElement document (rootTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement (valueTag);
        entry->setAttribute (nameAttribute, values.getAllKeys()[i]);

        if (auto element = elements.elementFor (values.getAllValues()[i]))
            entry->addChildElement (element.release());
        else
            entry->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    return document;
}

/** The bytes written for some values, and the document they read back as. */
struct Written
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> ownDocument;
    const juce::XmlElement* document = nullptr;
};

/** The file bytes for these values, when they read back as exactly these values (see
    SettingsScreen::write). Bytes that hold the very text of the file being read (given with
    its document) are not parsed again: they read back as that document.
*/
std::optional<Written> writeValues (const juce::StringPairArray& values, StoredElements& elements,
                                    const juce::String* fileText = nullptr,
                                    const juce::XmlElement* fileDocument = nullptr)
{
    Written written;
    written.bytes = bytesOf (documentFor (values, elements));

    if (written.bytes.getSize() > (size_t) SettingsScreen::maxFileSize)
        return std::nullopt;

    const auto text = SettingsScreen::decodeText (written.bytes.getData(), written.bytes.getSize());

    if (text.has_value() && fileText != nullptr && fileDocument != nullptr && *text == *fileText)
    {
        written.document = fileDocument;
    }
    else
    {
        written.ownDocument = text.has_value() ? propertiesDocument (*text) : nullptr;
        written.document = written.ownDocument.get();
    }

    const auto back = written.document != nullptr ? valuesOf (*written.document) : std::nullopt;

    if (! back.has_value() || *back != values)
        return std::nullopt;

    return written;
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
    values.set (StoredSession::processorStateKey, juce::String::repeatedString ("A", 8192));   // a stored state is under 1 KB
    values.set (StoredSession::windowXKey, juce::String (std::numeric_limits<int>::min()));
    values.set (StoredSession::windowYKey, juce::String (std::numeric_limits<int>::min()));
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
            auto c = unitAt (i);

            if (c >= 0xd800 && c < 0xdc00)
            {
                // A high surrogate at the very end has no low one after it.
                if (i + 2 >= numBytes)
                    return std::nullopt;

                const auto low = unitAt (i + 2);

                if (low < 0xdc00 || low >= 0xe000)
                    return std::nullopt;

                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }

            // A lone low surrogate, or a NUL, which would end JUCE's string early, and the
            // rest of the file would go unread.
            if (c == 0 || (c >= 0xdc00 && c < 0xe000))
                return std::nullopt;

            characters.add ((juce::juce_wchar) c);
        }

        characters.add (0);
        return juce::String (juce::CharPointer_UTF32 (characters.getRawDataPointer()));
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    // JUCE's own check lets overlong forms and surrogates through, which its string then
    // decodes to other characters or to surrogates that it writes back as references.
    for (size_t i = 0; i < numBytes;)
    {
        const auto c = nextUtf8 (bytes, numBytes, i);

        if (c <= 0)   // not UTF-8, or a NUL
            return std::nullopt;
    }

    // (Nothing but a byte-order mark: JUCE's string reads the first character of an empty range.)
    if (numBytes == 0)
        return std::nullopt;

    const auto* chars = reinterpret_cast<const char*> (bytes);
    return juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + numBytes));
}

namespace
{
/** The values of a properties document read from a file, when the program can write them
    back with its own keys (see SettingsScreen).
*/
std::optional<juce::StringPairArray> acceptedValues (const juce::XmlElement& document, StoredElements& elements)
{
    auto values = valuesOf (document);

    if (! values.has_value())
        return std::nullopt;

    // The quit's save writes these values again, with the program's own keys set anew: no
    // larger than the largest the program stores, except for the device set-up, which the
    // device manager may give back just as it read it from this file.
    auto atQuit = *values;
    atQuit.addArray (SettingsScreen::largestProgramValues());

    if (! writeValues (atQuit, elements).has_value())
        return std::nullopt;

    if (values->getAllKeys().contains (deviceSetupKey))
    {
        atQuit.set (deviceSetupKey, (*values)[deviceSetupKey]);

        if (! writeValues (atQuit, elements).has_value())
            return std::nullopt;
    }

    return values;
}

/** Whether a document read from this file text holds more than its values (see
    SettingsScreen::holdsMoreThanItsValues); leftOut as the gate gave it for the document.
*/
bool holdsMore (const juce::String& fileText, const juce::XmlElement& document, bool leftOut, StoredElements& elements)
{
    const auto values = valuesOf (document);

    if (! values.has_value())
        return false;

    if (leftOut)
        return true;

    const auto written = writeValues (*values, elements, &fileText, &document);

    // Attributes in another order hold nothing more.
    return ! written.has_value() || ! document.isEquivalentTo (written->document, true);
}
} // namespace

std::optional<juce::StringPairArray> SettingsScreen::read (const void* data, size_t numBytes)
{
    if (numBytes > (size_t) maxFileSize)
        return std::nullopt;

    const auto text = decodeText (data, numBytes);
    const auto document = text.has_value() ? propertiesDocument (*text) : nullptr;

    if (document == nullptr)
        return std::nullopt;

    StoredElements elements;
    return acceptedValues (*document, elements);
}

std::optional<juce::MemoryBlock> SettingsScreen::write (const juce::StringPairArray& values)
{
    StoredElements elements;
    auto written = writeValues (values, elements);
    return written.has_value() ? std::optional<juce::MemoryBlock> (std::move (written->bytes)) : std::nullopt;
}

bool SettingsScreen::holdsMoreThanItsValues (const void* data, size_t numBytes)
{
    const auto text = decodeText (data, numBytes);

    if (! text.has_value())
        return false;

    bool leftOut = false;
    const auto document = propertiesDocument (*text, &leftOut);

    if (document == nullptr)
        return false;

    StoredElements elements;
    return holdsMore (*text, *document, leftOut, elements);
}

SettingsScreen::Reading SettingsScreen::readAll (const void* data, size_t numBytes)
{
    if (numBytes > (size_t) maxFileSize)
        return {};

    const auto text = decodeText (data, numBytes);

    if (! text.has_value())
        return {};

    bool leftOut = false;
    const auto document = propertiesDocument (*text, &leftOut);

    if (document == nullptr)
        return {};

    StoredElements elements;
    Reading reading;
    reading.values = acceptedValues (*document, elements);

    if (reading.values.has_value())
        reading.holdsMoreThanItsValues = holdsMore (*text, *document, leftOut, elements);

    return reading;
}

std::unique_ptr<juce::XmlElement> SettingsScreen::parseValue (const juce::String& value)
{
    // A device set-up may name a device with a control character, which JUCE writes as a
    // reference that the file itself may not hold: such a set-up is still read, and it is
    // stored in the file as text.
    auto limits = XmlGate::forSettings();
    limits.xmlCharactersOnly = false;
    auto xml = XmlGate::parse (value, limits);

    if (xml != nullptr && hasElementAfterText (*xml))
        return nullptr;

    return xml;
}

const juce::StringArray& SettingsScreen::programKeys()
{
    static const juce::StringArray keys { deviceSetupKey, StoredSession::processorStateKey,
                                          StoredSession::windowXKey, StoredSession::windowYKey };
    return keys;
}

const juce::StringPairArray& SettingsScreen::largestProgramValues()
{
    static const auto values = makeLargestProgramValues();
    return values;
}

} // namespace quorlo
