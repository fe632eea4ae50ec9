#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quorlo
{

/** The one way in for XML that comes from outside the program: plot files, the settings
    file (and XML values stored in it, such as the audio device setup) and a stored
    processor state.

    JUCE's parser expands entities recursively, recurses once per nesting level, loops
    forever on a processing instruction followed by text inside an element, and copies an
    attribute value once for each reference in it. The gate checks the text first, in
    time linear in its length, and only text that passes reaches the parser. What passes:

    - valid UTF-8 (a juce::String made from unchecked bytes can hold anything) of at most
      maxCharacters characters;
    - before the root element only white space, comments and processing instructions (such
      as the XML declaration, which JUCE's parser skips whatever it says); no DOCTYPE;
    - one root element, well-formed up to its end tag (JUCE's parser stops there, so
      nothing after it is read), with quoted attribute values, no attribute twice in one
      start tag, and in the content only text, elements, comments and CDATA sections: no
      declaration of any kind, no processing instruction;
    - references only to the five predefined entities (in lower case) and to characters
      other than NUL, written with at most eight digits; where xmlCharactersOnly is set,
      only characters that XML 1.0 allows, in the text and as references;
    - at most maxNestingDepth levels of elements, maxElements elements and CDATA sections,
      maxAttributes attributes, maxDistinctNames different tag and attribute names (JUCE
      keeps every name for the life of the process), attribute values of at most
      maxAttributeLength characters and maxReferences references in all.

    parse() decodes the references in attribute values itself and hands JUCE's parser
    the text with those values empty, so the parser's own work stays linear too.
*/
class XmlGate
{
public:
    /** Bounds on what the gate lets through; a reference counts as one character of an
        attribute value.
    */
    struct Limits
    {
        juce::int64 maxCharacters;
        int maxNestingDepth, maxElements, maxAttributes, maxDistinctNames, maxAttributeLength, maxReferences;

        /** Every character, written out or referenced, is one that XML 1.0 allows: no control
            character but tab, line feed and carriage return, no surrogate, no U+FFFE or U+FFFF.
            (A plot file must take the others as references: JUCE writes them so in names.)
        */
        bool xmlCharactersOnly = false;
    };

    /** A plot file: about 20 KB and three levels in practice, at most 4 MiB. Any name
        that fits in a file of that size reads back, whatever characters it holds.
    */
    static constexpr Limits forPlotFiles() noexcept
    {
        constexpr juce::int64 maxCharacters = 4 * 1024 * 1024;
        return { maxCharacters, 16, 20000, 80000, 256, (int) maxCharacters, (int) (maxCharacters / shortestReference) };
    }

    /** A saved processor state: a root with a few hundred bytes of "PARAM" children,
        two levels deep.
    */
    static constexpr Limits forProcessorState() noexcept
    {
        return { 256 * 1024, 8, 1024, 4096, 256, 4096, 4096 };
    }

    /** The settings file (a few KB: values in attributes of "VALUE" elements, the device
        setup as an element inside one) and values stored in it, in characters that XML allows.

        Only parse() reads them, whose own decoding of references keeps the parser's work
        linear, so a reference costs no more here than in a plot file: a value of text outside
        ASCII (one reference per character once written) reads back whole. Keys are looked
        up among all the keys before them as they are read, so the elements are bounded, and
        attribute values are kept to a few times what a setting ever holds.
    */
    static constexpr Limits forSettings() noexcept
    {
        constexpr juce::int64 maxCharacters = 1024 * 1024;
        return { maxCharacters, 32, 1000, 40000, 256, 65536, (int) (maxCharacters / shortestReference), true };
    }

    /** True when JUCE's parser can safely be given this text. Linear time. */
    static bool screen (const juce::String& text, const Limits& limits);

    /** Screens, then parses the root element with juce::XmlDocument; nullptr when the
        text is refused or is not well-formed.

        When leftOut is given, it tells whether the text holds something that the tree does
        not: a comment, a processing instruction other than an XML declaration at the very
        start, or anything but white space after the root element. (What the parser drops
        without loss of meaning is not counted: white space between elements, line breaks
        written as CR LF, the XML declaration, the spelling of quotes and references.)
    */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits,
                                                     bool* leftOut = nullptr);

    /** While one lives, every text given to parse() is noted in it, so that a test or a
        measurement sees what a step parses. One at a time, on one thread.
    */
    class ParseLog
    {
    public:
        ParseLog();
        ~ParseLog();

        /** The texts parse() was given, in order. */
        const juce::StringArray& getTexts() const noexcept { return texts; }

    private:
        friend class XmlGate;
        juce::StringArray texts;

        JUCE_DECLARE_NON_COPYABLE (ParseLog)
    };

    /** The fewest characters a reference takes ("&lt;", "&#9;"). */
    static constexpr int shortestReference = 4;

    XmlGate() = delete;
};

} // namespace quorlo
