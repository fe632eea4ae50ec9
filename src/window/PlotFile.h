#pragma once

#include <juce_core/juce_core.h>

#include "engine/ResponseTable.h"
#include "guard/XmlGate.h"

#include <memory>
#include <optional>

namespace quorlo
{

class PlotSlot;

/** Reading and writing ".quorlo" plot files: one stored curve with its name and key.

    A plot file is XML: a root "plot" with the attributes "name" and "uuid", a child
    "data" and in it one "pt" per table point with the attributes "f", "rms" and "db".

    Reading is guarded: the file must be a regular file of at most maxFileSize bytes,
    and its text goes through XmlGate with the plot-file limits before JUCE's parser
    sees it. Any failure gives the reason and no contents, so the caller keeps what it had.
*/
class PlotFile
{
public:
    /** What a plot file holds once read: the curve's name and its table. */
    struct Contents
    {
        juce::String name;
        std::unique_ptr<ResponseTable> table;

        /** Measured points left out because the plot cannot show their frequency. */
        int numMeasuredLeftOut = 0;
    };

    /** A real plot file is about 20 KB; anything above this is refused unread. (Its
        text then holds no more characters than the gate lets through.)
    */
    static constexpr juce::int64 maxFileSize = XmlGate::forPlotFiles().maxCharacters;

    /** Most "pt" elements accepted in one file (an engine-made table has 270). */
    static constexpr int maxPoints = 10000;

    // The screen's bounds on a plot file's text (see XmlGate).
    static constexpr int maxNestingDepth = XmlGate::forPlotFiles().maxNestingDepth;
    static constexpr int maxElements = XmlGate::forPlotFiles().maxElements;
    static constexpr int maxAttributes = XmlGate::forPlotFiles().maxAttributes;
    static constexpr int maxDistinctNames = XmlGate::forPlotFiles().maxDistinctNames;
    static constexpr int maxAttributeLength = XmlGate::forPlotFiles().maxAttributeLength;
    static constexpr int maxReferences = XmlGate::forPlotFiles().maxReferences;

    static_assert (maxElements >= maxPoints + 2, "a file with the most points must pass the screen");

    //==============================================================================
    /** Builds the XML tree of a plot file. */
    static std::unique_ptr<juce::XmlElement> createXml (const juce::String& name,
                                                        const juce::String& key,
                                                        const ResponseTable& table);

    /** Writes a plot file (see ReplacingFileWriter: the target changes only once the
        whole file has been written). A failure gives the reason, the target untouched.
    */
    static juce::Result write (const juce::File& target,
                       const juce::String& name,
                       const juce::String& key,
                       const ResponseTable& table);

    /** Saves a slot's curve with its name and key as they are now, but only while the slot
        still holds the curve it held when the save dialog opened (the key then): a slot
        cleared or refilled meanwhile writes nothing and fails.
    */
    static juce::Result writeSlot (const PlotSlot& slot, const juce::String& keyWhenOpened, const juce::File& target);

    /** Reads a plot file into contents. Fails, with the reason in words the user can act
        on and the contents untouched, when it does not exist (a link to nothing included),
        is a folder or not a regular file, may not be read, is larger than maxFileSize, is
        empty, or is not a plot file: refused by screenText(), without a "data" element,
        holding more than maxPoints points, or holding a point whose "f" reads as
        not-a-number; or when its curve cannot be drawn (see checkDrawable()).
    */
    static juce::Result read (const juce::File& file, Contents& contents);

    /** Reads plot-file bytes as read() does once the file is loaded (the byte count is
        checked against maxFileSize too), without checkDrawable().
    */
    static std::optional<Contents> readFromData (const void* data, size_t numBytes);

    /** Reads plot-file text as read() does once the text is decoded, without
        checkDrawable(). Points whose frequency is not finite or lies outside what the plot
        can show are left out, so that the rest of the curve keeps its place on the axis.
    */
    static std::optional<Contents> readFromText (const juce::String& text);

    /** Whether a curve read from a file is one to load: it holds no measured point at all
        (an empty curve that loads but draws nothing), or its points give the plot something
        to draw. A file whose measured points were all left out, or whose levels leave no
        two neighbouring points to draw a line between, fails with the reason.
    */
    static juce::Result checkDrawable (const Contents& contents);

    /** True when XmlGate lets the text through with the plot-file limits. */
    static bool screenText (const juce::String& text);

    /** The text a value is stored as: JUCE's text form of a double attribute, with
        non-finite values written as that form would print them ("nan", "-nan", "inf").
    */
    static juce::String numberText (float value);

    /** The extension of plot files, with its dot. */
    static inline const juce::String fileExtension { ".quorlo" };

    /** Where the save dialog starts for a slot name: the folder itself for an empty name,
        else the child of that folder named after the slot, spaces turned into "-", made a
        legal file name and fitted to what file systems take (see FileNameExtension). No
        extension is added.
    */
    static juce::File saveStartLocation (const juce::String& slotName, const juce::File& folder);

    PlotFile() = delete;
};

} // namespace quorlo
