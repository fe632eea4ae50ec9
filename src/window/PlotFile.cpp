#include "window/PlotFile.h"

#include "window/PlotSlot.h"
#include "window/ReplacingFileWriter.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <vector>

namespace quorlo
{

namespace
{

//==============================================================================
/** A strict, non-recursive well-formedness check of the XML subset that JUCE's parser
    reads the same way as any XML reader would. Whatever it accepts, juce::XmlDocument
    parses into exactly the elements it counted, never deeper than it measured, and
    without reading any other file.
*/
class XmlScreen
{
public:
    explicit XmlScreen (const juce::String& text) : p (text.getCharPointer()) {}

    bool run()
    {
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
                if (! readReference())
                    return false;
            }
            else if (c != '<')
            {
                ++p;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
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

        // JUCE's parser stops at the end of the root element, so nothing after it matters.
        return true;
    }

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

    /** A character a reference may stand for: anything but NUL, which would cut the
        parser's text short. (Control characters must pass: JUCE writes them in names
        as references, and such a file has to load again.)
    */
    static bool isReferableChar (juce::int64 c) noexcept
    {
        return c > 0 && c <= 0x10ffff;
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
                if (! skipPast (2, "?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    juce::String readName()
    {
        const auto start = p;

        while (isNameChar (*p))
            ++p;

        return juce::String (start, p);
    }

    /** Reads a tag or attribute name and notes it; false when there are too many. */
    bool readNewName (juce::String& name)
    {
        name = readName();
        names.insert (name);
        return (int) names.size() <= PlotFile::maxDistinctNames;
    }

    /** A reference after '&': one of the five predefined entities or a character
        reference of at most eight digits.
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
            return digits > 0 && isReferableChar (value);
        }

        for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (name))
            {
                p += (int) std::strlen (name);
                return true;
            }
        }

        return false;
    }

    bool readAttributeValue()
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;

        for (int length = 0;; ++length)
        {
            if (length > PlotFile::maxAttributeLength)
                return false;

            const auto c = *p;

            if (c == quote)
            {
                ++p;
                return true;
            }

            if (c == 0 || c == '<')
                return false;

            if (c == '&')
            {
                if (++numAttributeReferences > PlotFile::maxAttributeReferences || ! readReference())
                    return false;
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
        if (++numElements > PlotFile::maxElements)
            return false;

        juce::String name;

        if (! readNewName (name))
            return false;

        for (;;)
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

                if ((int) openNames.size() >= PlotFile::maxNestingDepth)
                    return false;

                openNames.push_back (std::move (name));
                return true;
            }

            juce::String attributeName;

            if (! isNameChar (*p) || ++numAttributes > PlotFile::maxAttributes || ! readNewName (attributeName))
                return false;

            skipSpace();

            if (*p != '=')
                return false;

            ++p;
            skipSpace();

            if (! readAttributeValue())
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

    juce::String::CharPointerType p;
    std::vector<juce::String> openNames;
    std::set<juce::String> names;
    int numElements = 0;
    int numAttributes = 0;
    int numAttributeReferences = 0;
};

//==============================================================================
/** A number read from a file, as the float a table stores: a NaN becomes the table's
    own NaN, and values beyond the float range become infinities.
*/
float storedValue (double value) noexcept
{
    if (std::isnan (value))
        return ResponseTable::notANumber();

    constexpr auto largest = (double) std::numeric_limits<float>::max();

    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

/** An attribute's number as juce::String::getDoubleValue reads it (leading blanks, a
    sign, "nan" and "inf" words, text that does not start with a number reading as 0).

    JUCE's reader overflows an int on an exponent of many digits and misreads a whole
    part of more than about a thousand digits; such texts are first rewritten as at most
    twenty significant digits and a bounded exponent, which reads as the same value
    (an infinity or zero where it lies out of range).
*/
double readNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = (*p == '-');

    if (*p == '-' || *p == '+')
        ++p;

    juce::String digits;
    juce::int64 exponent = 0;
    int integerDigits = 0, exponentDigits = 0;
    bool significant = false;

    const auto takeDigit = [&] (juce::juce_wchar c, bool afterPoint)
    {
        if (c != '0')
            significant = true;

        if (! significant)
        {
            exponent -= afterPoint ? 1 : 0;
            return;
        }

        if (digits.length() < 20)
        {
            digits << (char) c;
            exponent -= afterPoint ? 1 : 0;
        }
        else if (! afterPoint)
        {
            ++exponent;
        }
    };

    for (; p.isDigit(); ++p, ++integerDigits)
        takeDigit (*p, false);

    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            takeDigit (*p, true);

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        const bool negativeExponent = (*q == '-');

        if (*q == '-' || *q == '+')
            ++q;

        juce::int64 written = 0;

        for (; q.isDigit(); ++q, ++exponentDigits)
            written = juce::jmin ((juce::int64) 1000000, written * 10 + (*q - '0'));

        exponent += negativeExponent ? -written : written;
    }

    if (integerDigits <= 300 && exponentDigits <= 4)
        return text.getDoubleValue();

    if (digits.isEmpty()) // zeros only, or no number at all (which reads as a plain 0)
        return (negative && (integerDigits > 0 || exponent < 0)) ? -0.0 : 0.0;

    exponent = juce::jlimit ((juce::int64) -100000, (juce::int64) 100000, exponent);
    return (juce::String (negative ? "-" : "") + digits + "e" + juce::String (exponent)).getDoubleValue();
}

void setNumberAttribute (juce::XmlElement& element, const juce::Identifier& name, float value)
{
    const auto wide = (double) value;

    // JUCE's double attribute text takes the integer part of the value first, which
    // is undefined for NaN and infinity; these are written as that text would print them.
    if (std::isfinite (wide))
        element.setAttribute (name, wide);
    else if (std::isnan (wide))
        element.setAttribute (name, juce::String (wide, 10));
    else
        element.setAttribute (name, juce::String (wide, 15, true));
}

} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> PlotFile::createXml (const juce::String& name,
                                                       const juce::String& key,
                                                       const ResponseTable& table)
{
    auto plot = std::make_unique<juce::XmlElement> ("plot");
    plot->setAttribute ("name", name);
    plot->setAttribute ("uuid", key);

    auto* data = plot->createNewChildElement ("data");

    for (const auto& point : table.points)
    {
        auto* pt = data->createNewChildElement ("pt");
        setNumberAttribute (*pt, "f", point.f);
        setNumberAttribute (*pt, "rms", point.rms);
        setNumberAttribute (*pt, "db", point.db);
    }

    return plot;
}

juce::Result PlotFile::write (const juce::File& target,
                      const juce::String& name,
                      const juce::String& key,
                      const ResponseTable& table)
{
    juce::MemoryOutputStream text;
    createXml (name, key, table)->writeTo (text, {});
    return ReplacingFileWriter::replaceWith (target, text.getData(), text.getDataSize());
}

juce::Result PlotFile::writeSlot (const PlotSlot& slot, const juce::String& keyWhenOpened, const juce::File& target)
{
    if (slot.isEmpty || slot.table == nullptr || slot.key != keyWhenOpened)
        return juce::Result::fail ("The slot no longer holds the curve it held when the dialog opened.");

    return write (target, slot.name, slot.key, *slot.table);
}

std::optional<PlotFile::Contents> PlotFile::read (const juce::File& file)
{
    // Only a regular file: a folder fails here, and a pipe or device is never opened.
    std::error_code error;

    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return {};

    if (file.getSize() > maxFileSize)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxFileSize + 1);
    return readFromData (bytes.getData(), bytes.getSize());
}

std::optional<PlotFile::Contents> PlotFile::readFromData (const void* data, size_t numBytes)
{
    if (numBytes == 0 || numBytes > (size_t) maxFileSize)
        return {};

    // JUCE's decoder reads one byte past the data when it is a UTF-8 byte-order mark
    // and nothing else, so it gets a copy with zeros after the end.
    juce::MemoryBlock padded (numBytes + 4, true);
    padded.copyFrom (data, 0, numBytes);
    return readFromText (juce::String::createStringFromData (padded.getData(), (int) numBytes));
}

std::optional<PlotFile::Contents> PlotFile::readFromText (const juce::String& text)
{
    if (! screenText (text))
        return {};

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();

    if (root == nullptr)
        return {};

    const juce::XmlElement* data = nullptr;

    for (auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("data"))
        {
            data = child;
            break;
        }
    }

    if (data == nullptr)
        return {};

    auto table = std::make_unique<ResponseTable>();
    int numPoints = 0;

    for (auto* pt : data->getChildIterator())
    {
        if (pt->getTagName() != "pt")
            continue;

        if (++numPoints > maxPoints)
            return {};

        const auto f = readNumber (pt->getStringAttribute ("f"));

        if (std::isnan (f))
            return {};

        table->addPoint ({ storedValue (f),
                           storedValue (readNumber (pt->getStringAttribute ("rms"))),
                           storedValue (readNumber (pt->getStringAttribute ("db"))) });
    }

    table->lastIndex = -1;
    return Contents { root->getStringAttribute ("name"), std::move (table) };
}

bool PlotFile::screenText (const juce::String& text)
{
    return XmlScreen (text).run();
}

juce::String PlotFile::numberText (float value)
{
    juce::XmlElement element ("pt");
    setNumberAttribute (element, "v", value);
    return element.getStringAttribute ("v");
}

juce::File PlotFile::saveStartLocation (const juce::String& slotName, const juce::File& folder)
{
    if (slotName.isEmpty())
        return folder;

    return folder.getChildFile (juce::File::createLegalFileName (slotName.replace (" ", "-")));
}

} // namespace quorlo
