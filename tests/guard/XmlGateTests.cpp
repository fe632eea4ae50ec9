#include <gtest/gtest.h>

#include "guard/XmlGate.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <functional>

using quorlo::XmlGate;

namespace
{
juce::String repeated (const juce::String& s, juce::int64 times)
{
    juce::MemoryOutputStream out;

    for (juce::int64 i = 0; i < times; ++i)
        out << s;

    return out.toUTF8();
}

/** Bytes as a juce::String without any check, as the stored state's reader makes it. */
juce::String unchecked (const char* bytes)
{
    return juce::String::fromUTF8 (bytes, (int) std::strlen (bytes));
}

struct LimitSet
{
    const char* name;
    XmlGate::Limits limits;
};

const LimitSet limitSets[] = {
    { "plot files", XmlGate::forPlotFiles() },
    { "processor state", XmlGate::forProcessorState() },
    { "settings", XmlGate::forSettings() },
};

/** The same number of attributes spread over elements of a hundred each, so that no
    name repeats in a tag and no other bound is reached first.
*/
juce::String withAttributes (int count)
{
    juce::MemoryOutputStream out;
    out << "<r>";

    for (int i = 0; i < count; ++i)
    {
        if (i % 100 == 0)
            out << (i == 0 ? "<e" : "/><e");

        out << " a" << (i % 100) << "=''";
    }

    out << (count > 0 ? "/></r>" : "</r>");
    return out.toUTF8();
}
} // namespace

//==============================================================================
TEST (XmlGate, RulesHoldForEveryKindOfInput)
{
    const auto laughs = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"xxxxxxxxxx\">"
                                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><r a=\"&b;\"/>");

    // Where only XML's characters are allowed, a case that holds another is refused.
    struct Case { const char* what; juce::String text; bool accepted; bool onlyXmlCharacters = true; };
    const Case cases[] = {
        // What the program writes, and what JUCE's parser reads as any XML reader would.
        { "an empty root", "<r/>", true },
        { "a state as it is written",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Quorlo><PARAM id=\"outputLevel\" value=\"0.25\"/></Quorlo>", true },
        { "a declaration naming another encoding (the parser skips it)",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", true },
        { "comments and instructions before the root", "<!-- c -->\r\n<?pi x?>\t<?xml ?> <r/>", true },
        { "text, comments and CDATA inside", "<r>t<!-- <e> -->t<![CDATA[<&>]]>t<e/>t</r>", true },
        { "every kind of reference",
          "<r a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41;&#x10FFFF;&#00000001;\">&#1;&amp;</r>", true, false },
        { "references to the edges of XML's characters",
          "<r a=\"&#9;&#xA;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;\">&#x7F;&#x85;</r>", true },
        { "a control character", "<r>\x01</r>", true, false },
        { "a control character as a reference in white space", "<r> &#xB; </r>", true, false },
        { "a reference to a surrogate", "<r a=\"&#xD800;\"/>", true, false },
        { "a reference to U+FFFE", "<r a=\"&#65534;\"/>", true, false },
        { "U+FFFF", "<r a=\"" + juce::String::charToString (0xffff) + "\"/>", true, false },
        { "a control character after the root", "<r/>\x1f", true, false },
        { "markup characters inside a value", "<r a=\"<e>x</e>\" b='\"'/>", true },
        { "white space around '=' and in the end tag", "<r a = \"1\"\n></r\t>", true },
        { "names with every kind of character", "<_a-b.c:9 _x-y.z:0=\"\"/>", true },
        { "anything after the root (never read)", "<r/><!DOCTYPE x [<!ENTITY a \"&a;\">]>&a;<?pi", true },
        { "the same name on different elements", "<r a=\"1\"><e a=\"2\"/></r>", true },

        // Declarations of any kind.
        { "entity expansion", laughs, false },
        { "a self-referencing entity", "<!DOCTYPE r [<!ENTITY p1 \"v\"> <!ENTITY a \"&&&&&a;\">]><r value=\"&a;\"/>", false },
        { "an external DTD", "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r/>", false },
        { "an entity declared inside", "<r><!ENTITY x \"y\"></r>", false },
        { "another declaration inside", "<r><!ELEMENT r ANY></r>", false },

        // Processing instructions inside the root (the parser loops on one before text).
        { "an instruction before text", "<r><?pi x?>text</r>", false },
        { "an instruction before an element", "<r><?pi x?><e/></r>", false },

        // References the parser would read differently or not at all.
        { "an undeclared entity in text", "<r>&x;</r>", false },
        { "an undeclared entity in a value", "<r a=\"&x;\"/>", false },
        { "a predefined entity in capitals", "<r a=\"&AMP;\"/>", false },
        { "a reference without digits", "<r a=\"&#;\"/>", false },
        { "a hexadecimal reference without digits", "<r a=\"&#x;\"/>", false },
        { "a reference with a letter among the digits", "<r a=\"&#6a;\"/>", false },
        { "a reference of nine digits", "<r a=\"&#000000065;\"/>", false },
        { "a reference to NUL", "<r>&#0;</r>", false },
        { "a reference beyond Unicode", "<r a=\"&#x110000;\"/>", false },
        { "a bare ampersand in a value", "<r a=\"a & b\"/>", false },
        { "a bare ampersand in text", "<r>a & b</r>", false },
        { "an unterminated reference", "<r a=\"&#65", false },

        // Text that is not a well-formed root element.
        { "empty", "", false },
        { "white space only", " \r\n\t", false },
        { "text before the root", "x<r/>", false },
        { "a byte-order mark as a character", juce::String::charToString (0xfeff) + "<r/>", false },
        { "a space after '<'", "< r/>", false },
        { "an unclosed root", "<r><e/>", false },
        { "a mismatched end tag", "<r><e></r></e>", false },
        { "an end tag with more in it", "<r></r x>", false },
        { "a stray '<' in text", "<r>a < b</r>", false },
        { "an unquoted value", "<r a=1/>", false },
        { "an attribute without a value", "<r a/>", false },
        { "the same attribute twice", "<r a=\"1\" a=\"2\"/>", false },
        { "a comment inside a tag", "<r <!-- x --> a=\"1\"/>", false },
        { "an unterminated comment before the root", "<!-- <r/>", false },
        { "an unterminated instruction before the root", "<?xml <r/>", false },
        { "an unterminated comment inside", "<r><!-- </r>", false },
        { "an unterminated CDATA section", "<r><![CDATA[ </r>", false },
        { "a value that never ends", "<r a=\"x/>", false },
        { "a byte that is never UTF-8", unchecked ("<r a=\"\xffxxx\"/>"), false },
        { "a sequence cut short by the end", unchecked ("<r a=\"x\"/>\xf0"), false },
        { "a sequence cut short before the end", unchecked ("<r a=\"\xe2\x82x\"/>"), false },
    };

    for (const auto& set : limitSets)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (set.name) + ": " + c.what);
            const auto accepted = c.accepted && (c.onlyXmlCharacters || ! set.limits.xmlCharactersOnly);
            const auto screened = XmlGate::screen (c.text, set.limits);
            EXPECT_EQ (screened, accepted);

            // (Where the screen is wrong, the parser may never return.)
            if (screened == accepted)
                EXPECT_EQ (XmlGate::parse (c.text, set.limits) != nullptr, accepted);
        }
    }
}

TEST (XmlGate, EachBoundLetsItsLimitThroughAndRefusesOneMore)
{
    // Each probe builds a text that holds n of one thing and stays within the other bounds.
    using Probe = std::function<juce::String (juce::int64)>;
    using Field = std::function<juce::int64 (const XmlGate::Limits&)>;

    struct Bound { const char* what; Field limitOf; Probe textWith; };
    const Bound bounds[] = {
        { "characters", [] (auto& l) { return l.maxCharacters; },
          [] (juce::int64 n) { return "<r>" + repeated ("x", n - 7) + "</r>"; } },
        { "characters, counted beyond ASCII", [] (auto& l) { return l.maxCharacters; },
          [] (juce::int64 n) { return "<r>" + repeated (juce::String::charToString (0x20ac), n - 7) + "</r>"; } },
        { "nesting", [] (auto& l) { return (juce::int64) l.maxNestingDepth; },
          [] (juce::int64 n) { return repeated ("<a>", n) + repeated ("</a>", n); } },
        { "elements", [] (auto& l) { return (juce::int64) l.maxElements; },
          [] (juce::int64 n) { return "<r>" + repeated ("<e/>", n - 1) + "</r>"; } },
        { "elements, CDATA sections among them", [] (auto& l) { return (juce::int64) l.maxElements; },
          [] (juce::int64 n) { return "<r><e/>" + repeated ("<![CDATA[]]>", n - 2) + "</r>"; } },
        { "attributes", [] (auto& l) { return (juce::int64) l.maxAttributes; },
          [] (juce::int64 n) { return withAttributes ((int) n); } },
        { "different names", [] (auto& l) { return (juce::int64) l.maxDistinctNames; },
          [] (juce::int64 n)
          {
              juce::String text ("<r");

              for (int i = 1; i < n; ++i)
                  text << " a" << i << "=\"\"";

              return text + "/>";
          } },
        { "attribute length", [] (auto& l) { return (juce::int64) l.maxAttributeLength; },
          [] (juce::int64 n) { return "<r a=\"" + repeated ("x", n) + "\"/>"; } },
        { "attribute length, references counting one", [] (auto& l) { return (juce::int64) l.maxAttributeLength; },
          [] (juce::int64 n)
          {
              // Fewer references than any set allows, so only the length can refuse it.
              const auto references = juce::jmin<juce::int64> (n / 2, 512);
              return "<r a=\"" + repeated ("&lt;", references) + repeated ("x", n - references) + "\"/>";
          } },
        { "references in values and text together", [] (auto& l) { return (juce::int64) l.maxReferences; },
          [] (juce::int64 n)
          {
              return "<r a=\"" + repeated ("&lt;", n / 3) + "\"><e b='" + repeated ("&#9;", n / 3) + "'/>"
                     + repeated ("&amp;", n - 2 * (n / 3)) + "</r>";
          } },
    };

    for (const auto& set : limitSets)
    {
        for (const auto& b : bounds)
        {
            SCOPED_TRACE (juce::String (set.name) + ": " + b.what);
            const auto limit = b.limitOf (set.limits);
            const auto atLimit = b.textWith (limit);

            // Some bounds of a plot file lie beyond what its size lets a text hold.
            if (atLimit.length() <= set.limits.maxCharacters)
                EXPECT_TRUE (XmlGate::screen (atLimit, set.limits));

            EXPECT_FALSE (XmlGate::screen (b.textWith (limit + 1), set.limits));
        }
    }
}

TEST (XmlGate, ParsedTreesAreWhatJucesParserMakesOfTheSameText)
{
    // Values with references are decoded by the gate and put back in place: in the
    // right element and attribute, with text elements and CDATA sections in between.
    const juce::String cases[] = {
        "<r a=\"&amp;\"/>",
        "<r x=\"plain\" a=\"&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;\" y=\"plain\"/>",
        "<r a='x&#10;y&#x9;z&#13;' b=\"&#x1F600;&#233;&#x20AC;\" c=\"&#1;&#x7f;&#xD800;\"/>",   // not XML's characters only
        "<r><e a=\"1\"/>text<![CDATA[<x/>]]><e a=\"&lt;2\" b=\"&gt;\"/><!-- c --><f><g a=\"&amp;3\"/></f>"
        "<e a=\"4\"/>&lt;tail&gt;<h a=\"&quot;5\"><i/></h><j b=\"&apos;6\"/></r>",
        juce::String::fromUTF8 ("<r b=\"\xc3\xa9&amp;\xc3\xa9\" a=\"<&lt;>\"><e a=\"&#65;\"/></r>"),
        "<Quorlo><PARAM id=\"outputLevel\" value=\"&#48;.5\"/><PARAM id=\"fluxetR\" value=\"1&#48;0\"/></Quorlo>",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);

        for (const auto& set : limitSets)
        {
            if (set.limits.xmlCharactersOnly && text.contains ("&#1;"))
            {
                EXPECT_EQ (XmlGate::parse (text, set.limits), nullptr);
                continue;
            }

            const auto gated = XmlGate::parse (text, set.limits);
            const auto direct = juce::parseXML (text);
            ASSERT_NE (gated, nullptr);
            ASSERT_NE (direct, nullptr);
            EXPECT_TRUE (gated->isEquivalentTo (direct.get(), false)) << gated->toString() << "\n" << direct->toString();
        }
    }

    // A value of the most references a plot file can hold (JUCE's parser, which copies
    // the value for about every reference, takes seconds over it).
    const auto limits = XmlGate::forPlotFiles();
    const auto count = (limits.maxCharacters - 16) / XmlGate::shortestReference;
    const auto root = XmlGate::parse ("<r a=\"" + repeated ("&gt;", count) + "\"/>", limits);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("a"), repeated (">", count));
}

TEST (XmlGate, TheParsersWorkDoesNotGrowWithTheReferencesInAValue)
{
    // JUCE's parser copies a value to a new buffer for about every reference in it, which
    // makes a value of a million references take many seconds; the gate decodes them
    // itself, with a number of allocations that does not depend on how many there are.
    const auto allocationsFor = [] (int numReferences)
    {
        const auto text = "<r a=\"" + repeated ("&gt;", numReferences) + "\"><e b='x&amp;" + repeated ("&#9;", numReferences)
                          + "'/></r>";
        quorlo::test::ScopedAllocationCount count;
        const auto root = XmlGate::parse (text, XmlGate::forPlotFiles());
        const auto allocations = count.allocations();
        EXPECT_NE (root, nullptr);
        return allocations;
    };

    const auto few = allocationsFor (100);
    const auto many = allocationsFor (100000);
    EXPECT_LT (many, few + 100);
}
