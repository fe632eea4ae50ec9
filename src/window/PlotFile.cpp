#include "window/PlotFile.h"

#include "window/FileNameExtension.h"
#include "window/PlotSlot.h"
#include "window/Plotter.h"
#include "guard/RegularFileReader.h"
#include "guard/ReplacingFileWriter.h"

#include <cmath>
#include <limits>

namespace quorlo
{

namespace
{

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

static_assert (PlotFile::maxFileSize % (1024 * 1024) == 0, "the reason for a file over the bound names it in whole MiB");

juce::Result PlotFile::read (const juce::File& file, Contents& contents)
{
    // Only a regular file within the bound: a folder fails here, and a pipe or device is
    // never waited on.
    const auto read = RegularFileReader::read (file, maxFileSize);

    if (! read.wasRead())
    {
        using Problem = FileSystem::Problem;

        switch (read.status.problem)
        {
            case Problem::missing:     return juce::Result::fail ("The file does not exist.");
            case Problem::folder:      return juce::Result::fail ("It is a folder, not a plot file.");
            case Problem::notRegular:  return juce::Result::fail ("It is not an ordinary file (it may be a pipe or a device), so it is not a plot file.");
            case Problem::denied:      return juce::Result::fail ("You may not read it: its permissions do not allow it.");
            case Problem::tooLarge:    return juce::Result::fail ("It is larger than the " + juce::String (maxFileSize / (1024 * 1024))
                                                                  + " MiB that a plot file can be.");
            case Problem::none:
            case Problem::exists:
            case Problem::noRoom:
            case Problem::unsupported:
            case Problem::other:
            default:                   break;
        }

        return juce::Result::fail ("It could not be read (" + read.status.systemText + ").");
    }

    if (read.bytes->isEmpty())
        return juce::Result::fail ("It is empty.");

    auto loaded = readFromData (read.bytes->getData(), read.bytes->getSize());

    if (! loaded.has_value())
        return juce::Result::fail ("It is not a plot file, or it is damaged.");

    if (const auto drawable = checkDrawable (*loaded); drawable.failed())
        return drawable;

    contents = std::move (*loaded);
    return juce::Result::ok();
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
    const auto root = XmlGate::parse (text, XmlGate::forPlotFiles());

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
    int numPoints = 0, numMeasuredLeftOut = 0;

    for (auto* pt : data->getChildIterator())
    {
        if (pt->getTagName() != "pt")
            continue;

        if (++numPoints > maxPoints)
            return {};

        const auto f = readNumber (pt->getStringAttribute ("f"));

        if (std::isnan (f))
            return {};

        const ResponsePoint point { storedValue (f),
                                    storedValue (readNumber (pt->getStringAttribute ("rms"))),
                                    storedValue (readNumber (pt->getStringAttribute ("db"))) };

        if (! Plotter::isShownFrequency (point.f))
        {
            numMeasuredLeftOut += std::isnan (point.rms) ? 0 : 1;
            continue;
        }

        table->addPoint (point);
    }

    table->lastIndex = -1;
    return Contents { root->getStringAttribute ("name"), std::move (table), numMeasuredLeftOut };
}

juce::Result PlotFile::checkDrawable (const Contents& contents)
{
    if (contents.table == nullptr)
        return juce::Result::fail ("It holds no curve.");

    if (! contents.table->hasData())
    {
        if (contents.numMeasuredLeftOut == 0)
            return juce::Result::ok();

        return juce::Result::fail ("None of its measured points lies between "
                                   + juce::String (Plotter::lowestFrequency, 0) + " Hz and "
                                   + juce::String (Plotter::highestFrequency, 0)
                                   + " Hz, the frequencies the plot shows, so there is no curve to draw.");
    }

    if (Plotter::runsOf (*contents.table).empty())
        return juce::Result::fail ("Its curve cannot be drawn: it has no two neighbouring measured points "
                                   "with levels the plot can show.");

    return juce::Result::ok();
}

bool PlotFile::screenText (const juce::String& text)
{
    return XmlGate::screen (text, XmlGate::forPlotFiles());
}

juce::String PlotFile::numberText (float value)
{
    juce::XmlElement element ("pt");
    setNumberAttribute (element, "v", value);
    return element.getStringAttribute ("v");
}

juce::File PlotFile::saveStartLocation (const juce::String& slotName, const juce::File& folder)
{
    const auto legal = juce::File::createLegalFileName (FileNameExtension::withoutControlCharacters (slotName.replace (" ", "-")));
    const auto name = FileNameExtension::fittedName (legal, fileExtension);

    // A name of dots alone would name the folder or its parent.
    if (name.containsOnly ("."))
        return folder;

    return folder.getChildFile (name);
}

} // namespace quorlo
