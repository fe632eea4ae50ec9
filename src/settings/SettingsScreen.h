#pragma once

#include "guard/XmlGate.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace quorlo
{

/** The settings file's format, read and written so that what the program writes it reads
    back, value for value.

    The file is JUCE's properties XML: a root "PROPERTIES" with one "VALUE" per key, whose
    "name" holds the key and whose value is either its first child element, read back as
    one line of XML, or its attribute "val". Reading goes through the XML gate on the whole
    text, and takes only characters that XML 1.0 allows, written out or referenced. Writing
    stores a value as a child element only when that element reads back as exactly the same
    text; any other value, whatever it starts with, is stored as text. So no character that
    XML forbids is written either, not even as a reference.

    A file is accepted only when the program could write it back, with its own keys set to
    values as large as they ever are, so that the next start accepts that file too: what is
    accepted once is never refused after the quit's save.
*/
class SettingsScreen
{
public:
    /** The keys and values in these file bytes, when they are a properties document that
        the gate lets through, in an encoding read whole (UTF-8, or UTF-16 with its
        byte-order mark), and the program can write them back with its own keys (see above).
        Nothing otherwise.
    */
    static std::optional<juce::StringPairArray> read (const void* data, size_t numBytes);

    /** The file bytes for these values, as the program writes them; nothing when the next
        start would not read exactly these keys and values back from them (the file would be
        too large, say).
    */
    static std::optional<juce::MemoryBlock> write (const juce::StringPairArray& values);

    /** True when these bytes, which read() accepts, hold something that the program's writing
        of the values read from them would leave out: a comment, a value whose name comes again
        later, a value without a name, a "val" beside an element, a second element in a value,
        attributes of the root, any other element or text, or anything after the root. The
        file as the program reads it is compared with the file it would write: what reading
        itself drops without loss of meaning does not count (white space between elements,
        CR LF, a byte-order mark or another encoding, the XML declaration, quoting, references
        for characters, the order of attributes). False for bytes that read() refuses.
    */
    static bool holdsMoreThanItsValues (const void* data, size_t numBytes);

    /** What a start takes from the settings file's bytes: what read() gives, and for bytes it
        accepts whether holdsMoreThanItsValues(), from one decoding and one pass of the text
        through the gate.
    */
    struct Reading
    {
        std::optional<juce::StringPairArray> values;
        bool holdsMoreThanItsValues = false;
    };

    static Reading readAll (const void* data, size_t numBytes);

    /** True when read() gives values for these bytes. */
    static bool isAcceptable (const void* data, size_t numBytes) { return read (data, numBytes).has_value(); }

    /** The text of a settings file: UTF-8 (after an optional byte-order mark) or UTF-16 after
        its byte-order mark, either way without a NUL character; nothing for anything else,
        such as bytes that are not UTF-8 (an overlong form, a surrogate, a code point beyond
        U+10FFFF, a sequence cut short) or UTF-16 with a lone surrogate or an odd byte.
    */
    static std::optional<juce::String> decodeText (const void* data, size_t numBytes);

    /** The XML element in a stored value (such as the device set-up), or null when the value
        is not well-formed, the gate refuses it, or JUCE's one-line writer could not write it
        back. Unlike the file, a value may hold references to any character but NUL.
    */
    static std::unique_ptr<juce::XmlElement> parseValue (const juce::String& value);

    /** The keys that the program itself sets at every quit. */
    static const juce::StringArray& programKeys();

    /** Values at least as large as the program ever stores under its own keys; a file is
        accepted only when it can still be written with these in place.
    */
    static const juce::StringPairArray& largestProgramValues();

    /** The largest settings file that is read, in bytes. */
    static constexpr juce::int64 maxFileSize = XmlGate::forSettings().maxCharacters;

    SettingsScreen() = delete;
};

} // namespace quorlo
