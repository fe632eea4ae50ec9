#include "guard/XmlGate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace quorlo
{

namespace
{

/** An attribute value that held references, as JUCE's parser would have read it. */
struct DecodedValue
{
    int element;   // the element's place in document order, from 0
    int attribute; // the attribute's place in its start tag, from 0
    const char* start;
    const char* end; // the value's text between the quotes
    juce::String value;
};

//==============================================================================
/** A strict, non-recursive well-formedness check of the XML subset that JUCE's parser
    reads the same way as any XML reader would. Whatever it accepts, juce::XmlDocument
    parses into exactly the elements it counted, in the same order, never deeper than it
    measured, and without reading any other file.
*/
class Screen
{
public:
    Screen (const juce::String& text, const XmlGate::Limits& l, std::vector<DecodedValue>* decodedValues)
        : source (text), p (text.getCharPointer()), limits (l), decoded (decodedValues)
    {
    }

    bool run()
    {
        // JUCE steps over a multi-byte sequence without looking for the terminating zero,
        // so one cut short at the end would make it read on past the text.
        const auto* raw = source.toRawUTF8();
        const auto numBytes = std::strlen (raw);

        if (numBytes > (size_t) std::numeric_limits<int>::max()
            || ! juce::CharPointer_UTF8::isValidString (raw, (int) numBytes)
            || (juce::int64) source.length() > limits.maxCharacters)
            return false;

        if (limits.xmlCharactersOnly)
            for (auto q = source.getCharPointer(); ! q.isEmpty();)
                if (! isXmlCharacter (q.getAndAdvance()))
                    return false;

        if (! skipProlog())
            return false;

        if (! startsWith ("<") || ! isNameChar (p[1]))
            return false;

        ++p;

        if (! readStartTag())
            return false;

        while (! openNames.empty())
        {
            if (p.isEmpty())
                return false;

            const auto c = *p;

            if (c == '&')
            {
                if (! countReference() || ! readReference())
                    return false;
            }
            else if (c != '<')
            {
                ++p;
            }
            else if (startsWith ("<!--"))
            {
                leftOut = true;

                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                // Each section becomes a text element of its own.
                if (++numElements > limits.maxElements || ! skipPast (9, "]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                p += 2;

                if (! readEndTag())
                    return false;
            }
            else if (isNameChar (p[1]))
            {
                ++p;

                if (! readStartTag())
                    return false;
            }
            else
            {
                // A declaration (DOCTYPE, ENTITY, ...), a stray '<', or a processing
                // instruction: JUCE's parser loops forever on one followed by text.
                return false;
            }
        }

        // JUCE's parser stops at the end of the root element, so nothing after it matters
        // to it; whatever is there is left out of the tree.
        skipSpace();

        if (! p.isEmpty())
            leftOut = true;

        return true;
    }

    /** True when the text that run() passed holds something that the parsed tree does not. */
    bool leavesSomethingOut() const noexcept { return leftOut; }

private:
    static bool isXmlSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    /** The characters that JUCE's parser takes into a tag or attribute name. */
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                     || c == '_' || c == '-' || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** A character that XML 1.0 allows in a document. */
    static bool isXmlCharacter (juce::int64 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c < 0xfffe)
                 || (c >= 0x10000 && c <= 0x10ffff);
    }

    /** A character a reference may stand for: anything but NUL, which would cut the
        parser's text short, unless only XML's characters are allowed. (Control characters
        must pass in a plot file: JUCE writes them in names as references, and such a file
        has to load again.)
    */
    bool isReferableChar (juce::int64 c) const noexcept
    {
        return limits.xmlCharactersOnly ? isXmlCharacter (c) : (c > 0 && c <= 0x10ffff);
    }

    bool startsWith (const char* prefix) const noexcept
    {
        auto q = p;

        for (; *prefix != 0; ++prefix, ++q)
            if (*q != (juce::juce_wchar) (unsigned char) *prefix)
                return false;

        return true;
    }

    void skipSpace() noexcept
    {
        while (isXmlSpace (*p))
            ++p;
    }

    /** Skips an opening of the given length and everything up to and including the
        terminator; false when the terminator never comes.
    */
    bool skipPast (int openingLength, const char* terminator) noexcept
    {
        p += openingLength;

        for (; ! p.isEmpty(); ++p)
        {
            if (startsWith (terminator))
            {
                p += (int) std::strlen (terminator);
                return true;
            }
        }

        return false;
    }

    bool skipProlog() noexcept
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<?"))
            {
                // Only the XML declaration, which stands first, says nothing of the content.
                if (p.getAddress() != source.getCharPointer().getAddress() || ! startsWith ("<?xml") || ! isXmlSpace (p[5]))
                    leftOut = true;

                if (! skipPast (2, "?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                leftOut = true;

                if (! skipPast (4, "-->"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** Reads a tag or attribute name and returns its number; -1 when it is one name too many. */
    int readName()
    {
        const auto start = p;

        while (isNameChar (*p))
            ++p;

        const auto result = nameNumbers.emplace (juce::String (start, p), (int) nameNumbers.size());
        return (int) nameNumbers.size() <= limits.maxDistinctNames ? result.first->second : -1;
    }

    bool countReference() noexcept
    {
        return ++numReferences <= limits.maxReferences;
    }

    /** A reference after '&': one of the five predefined entities or a character
        reference of at most eight digits. The character it stands for goes to
        referencedChar.
    */
    bool readReference() noexcept
    {
        ++p;

        if (*p == '#')
        {
            ++p;
            const bool hex = (*p == 'x');

            if (hex)
                ++p;

            juce::int64 value = 0;
            int digits = 0;

            for (; *p != ';'; ++p)
            {
                const auto c = *p;
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (c)
                                      : ((c >= '0' && c <= '9') ? (int) (c - '0') : -1);

                // JUCE gives up on more than eight digits; a real file never has that many.
                if (digit < 0 || ++digits > 8)
                    return false;

                value = value * (hex ? 16 : 10) + digit;
            }

            ++p;
            referencedChar = (juce::juce_wchar) value;
            return digits > 0 && isReferableChar (value);
        }

        struct Entity { const char* name; char c; };

        for (auto entity : { Entity { "amp;", '&' }, Entity { "lt;", '<' }, Entity { "gt;", '>' },
                             Entity { "quot;", '"' }, Entity { "apos;", '\'' } })
        {
            if (startsWith (entity.name))
            {
                p += (int) std::strlen (entity.name);
                referencedChar = (juce::juce_wchar) entity.c;
                return true;
            }
        }

        return false;
    }

    /** Reads a quoted value; when decoded values are wanted and this one holds a
        reference, notes it with its text as JUCE's parser reads it: the characters
        between references byte for byte, each reference as its character.
    */
    bool readAttributeValue (int attributeIndex)
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;
        const auto start = p;
        auto runStart = p;
        bool hasReference = false;
        bytes.reset();

        for (int length = 0;; ++length)
        {
            if (length > limits.maxAttributeLength)
                return false;

            const auto c = *p;

            if (c == quote)
            {
                if (hasReference && decoded != nullptr)
                {
                    bytes.write (runStart.getAddress(), (size_t) (p.getAddress() - runStart.getAddress()));
                    decoded->push_back ({ numStartTags - 1, attributeIndex, start.getAddress(), p.getAddress(),
                                          bytes.toUTF8() });
                }

                ++p;
                return true;
            }

            // (A '<' here is not XML, but JUCE's parser reads it as a plain character.)
            if (c == 0)
                return false;

            if (c == '&')
            {
                const auto referenceStart = p;

                if (! countReference() || ! readReference())
                    return false;

                if (decoded != nullptr)
                {
                    bytes.write (runStart.getAddress(), (size_t) (referenceStart.getAddress() - runStart.getAddress()));
                    char encoded[8] = {};
                    juce::CharPointer_UTF8 out (encoded);
                    out.write (referencedChar);
                    bytes.write (encoded, (size_t) (out.getAddress() - encoded));
                }

                hasReference = true;
                runStart = p;
            }
            else
            {
                ++p;
            }
        }
    }

    /** Reads a start tag from its name on; an element that stays open is pushed. */
    bool readStartTag()
    {
        if (++numElements > limits.maxElements)
            return false;

        ++numStartTags;
        const auto name = readName();

        if (name < 0)
            return false;

        for (int attributeIndex = 0;; ++attributeIndex)
        {
            skipSpace();

            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }

            if (*p == '>')
            {
                ++p;

                if ((int) openNames.size() >= limits.maxNestingDepth)
                    return false;

                openNames.push_back (name);
                return true;
            }

            if (! isNameChar (*p) || ++numAttributes > limits.maxAttributes)
                return false;

            const auto attributeName = readName();

            if (attributeName < 0)
                return false;

            // The same name twice in one tag is not well-formed, and JUCE would keep both.
            if ((int) lastElementWithName.size() <= attributeName)
                lastElementWithName.resize ((size_t) attributeName + 1, 0);

            if (lastElementWithName[(size_t) attributeName] == numStartTags)
                return false;

            lastElementWithName[(size_t) attributeName] = numStartTags;

            skipSpace();

            if (*p != '=')
                return false;

            ++p;
            skipSpace();

            if (! readAttributeValue (attributeIndex))
                return false;
        }
    }

    bool readEndTag()
    {
        if (readName() != openNames.back())
            return false;

        skipSpace();

        if (*p != '>')
            return false;

        ++p;
        openNames.pop_back();
        return true;
    }

    const juce::String& source;
    juce::String::CharPointerType p;
    const XmlGate::Limits& limits;
    std::vector<DecodedValue>* decoded;

    std::vector<int> openNames;
    std::map<juce::String, int> nameNumbers;
    std::vector<int> lastElementWithName; // per attribute name, the element (counted from 1) that last used it
    juce::MemoryOutputStream bytes;
    juce::juce_wchar referencedChar = 0;
    int numElements = 0;  // start tags and CDATA sections
    int numStartTags = 0;
    int numAttributes = 0;
    int numReferences = 0;
    bool leftOut = false;
};

/** Gives the elements of a tree, in document order, the attribute values noted for them;
    false if the tree does not hold them where the screen saw them.
*/
bool putBackDecodedValues (juce::XmlElement& root, const std::vector<DecodedValue>& values)
{
    int elementIndex = 0;
    auto next = values.begin();

    // Depth first, without recursion; text elements were not counted by the screen.
    std::vector<juce::XmlElement*> pending { &root };

    while (! pending.empty() && next != values.end())
    {
        auto* element = pending.back();
        pending.pop_back();

        for (; next != values.end() && next->element == elementIndex; ++next)
        {
            if (next->attribute >= element->getNumAttributes())
                return false;

            element->setAttribute (element->getAttributeName (next->attribute), next->value);
        }

        ++elementIndex;

        const auto firstChild = pending.size();

        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.push_back (child);

        std::reverse (pending.begin() + (std::ptrdiff_t) firstChild, pending.end());
    }

    return next == values.end();
}

} // namespace

//==============================================================================
bool XmlGate::screen (const juce::String& text, const Limits& limits)
{
    return Screen (text, limits, nullptr).run();
}

namespace
{
XmlGate::ParseLog* currentParseLog = nullptr;
} // namespace

XmlGate::ParseLog::ParseLog()
{
    jassert (currentParseLog == nullptr);
    currentParseLog = this;
}

XmlGate::ParseLog::~ParseLog()
{
    currentParseLog = nullptr;
}

std::unique_ptr<juce::XmlElement> XmlGate::parse (const juce::String& text, const Limits& limits, bool* leftOut)
{
    if (currentParseLog != nullptr)
        currentParseLog->texts.add (text);

    std::vector<DecodedValue> decoded;
    Screen screen (text, limits, &decoded);

    if (! screen.run())
        return {};

    if (leftOut != nullptr)
        *leftOut = screen.leavesSomethingOut();

    if (decoded.empty())
        return juce::XmlDocument (text).getDocumentElement();

    // The parser gets the text with every value that held a reference emptied.
    juce::MemoryOutputStream emptied;
    const auto* copied = text.toRawUTF8();

    for (const auto& d : decoded)
    {
        emptied.write (copied, (size_t) (d.start - copied));
        copied = d.end;
    }

    emptied.write (copied, std::strlen (copied));

    auto root = juce::XmlDocument (emptied.toUTF8()).getDocumentElement();

    if (root == nullptr || ! putBackDecodedValues (*root, decoded))
        return {};

    return root;
}

} // namespace quorlo
