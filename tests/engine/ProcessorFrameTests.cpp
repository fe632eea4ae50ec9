/*
 * Tests the processor's outer frame: what a fresh processor reports, how its state is saved to and
 * restored from a binary block, how parameter changes reach the engine's atomic targets, how the
 * sweep range's start and end push each other, how the switch values mirror into flags, and how
 * release and prepare may be called. Each test builds its own PluginProcessor, so no state passes
 * between them. The helpers below work in each parameter's own unit, not the host's 0 to 1 range.
 * A saved block is a four-byte magic, a four-byte little-endian length, the UTF-8 XML and a zero
 * byte.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"

#include <cmath>
#include <cstring>

using quorlo::PluginProcessor;
using quorlo::test::blockWithXml;

namespace
{
// Reads the parameter's current value in its own unit through the atomic that JUCE keeps for it.
// The id must name an existing parameter, because the returned pointer is dereferenced without a
// check.
float valueOf (PluginProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Maps the value from the parameter's own unit to 0 to 1 and sets it as a host would. The tests
// read the processor's listener effects right after this call returns.
void setValue (PluginProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Returns the bytes that the host would store for this processor.
juce::MemoryBlock stateOf (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The size is cast to int because setStateInformation takes an int.
void restore (PluginProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The exact XML that a fresh processor writes. The children are sorted by id, not listed in the
// order the parameters are declared.
const char* const freshStateXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Quorlo>"
    "<PARAM id=\"6dbOctave\" value=\"0.0\"/>"
    "<PARAM id=\"fluxetL\" value=\"0.4000000059604645\"/>"
    "<PARAM id=\"fluxetLoad\" value=\"0.0\"/>"
    "<PARAM id=\"fluxetR\" value=\"119.9999847412109\"/>"
    "<PARAM id=\"inputGain\" value=\"0.0\"/>"
    "<PARAM id=\"outputLevel\" value=\"0.25\"/>"
    "<PARAM id=\"swipeHighFrequency\" value=\"10000.0\"/>"
    "<PARAM id=\"swipeLowFrequency\" value=\"40.0\"/>"
    "</Quorlo>";
} // namespace

// A fresh processor has eight parameters in a fixed order, a table reset pending and an empty live
// table. Its targets already match the defaults: output level 0.25, input gain 0 dB as the linear
// factor 1.0, and the tone at the 40 Hz start of the range.
TEST (ProcessorFrame, FreshProcessorReportsItself)
{
    PluginProcessor p;
    EXPECT_EQ (p.getName(), "Quorlo");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    const char* ids[] = { "6dbOctave", "fluxetLoad", "fluxetR", "fluxetL",
                          "swipeLowFrequency", "swipeHighFrequency", "inputGain", "outputLevel" };
    ASSERT_EQ (p.getParameters().size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[i])->paramID, ids[i]);

    EXPECT_TRUE (p.resetTableRequested.load());
    EXPECT_FALSE (p.restartRequested.load());
    EXPECT_FALSE (p.signalTooLow.load());
    EXPECT_FALSE (p.noInputChannel.load());
    EXPECT_FALSE (p.generatorOnFlag.load());
    EXPECT_FALSE (p.sweepingFlag.load());
    EXPECT_EQ (p.currentFrequency.load(), 40.0f);
    EXPECT_EQ (p.outputLevelTarget.load(), 0.25f);
    EXPECT_EQ (p.inputGainTarget.load(), 1.0f);
    EXPECT_EQ (p.liveTable.points.size(), 0);
    EXPECT_FALSE (p.liveTable.hasData());

    // createPluginFilter is the plugin's factory entry point. The unique_ptr owns and deletes what
    // it returns.
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    EXPECT_NE (dynamic_cast<PluginProcessor*> (made.get()), nullptr);
}

TEST (ProcessorState, FreshStateBytes)
{
    PluginProcessor p;
    const auto block = stateOf (p);
    const juce::String xml (freshStateXml);
    const auto n = (size_t) xml.getNumBytesAsUTF8();

    // The block holds 8 header bytes, then the n bytes of UTF-8 XML, then one terminating zero.
    ASSERT_EQ (block.getSize(), 8 + n + 1);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);

    std::int32_t length;
    std::memcpy (&length, static_cast<const char*> (block.getData()) + 4, 4);
    // swapIfBigEndian turns the stored little-endian length into host order, so the check holds on
    // either byte order.
    EXPECT_EQ ((size_t) juce::ByteOrder::swapIfBigEndian ((juce::uint32) length), n);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) n), xml);
    EXPECT_EQ (static_cast<const char*> (block.getData())[8 + n], 0);
}

// Four parameters are moved away from their defaults. Restoring into a second processor must bring
// over both the parameter values and the engine state that their listeners set.
TEST (ProcessorState, RoundTripCarriesAChangeMadeJustBeforeSaving)
{
    PluginProcessor a;
    setValue (a, "outputLevel", 0.6f);
    setValue (a, "fluxetR", 470.0f);
    setValue (a, "6dbOctave", 1.0f);
    setValue (a, "swipeHighFrequency", 5000.0f);

    // Saved at once, before the parameter state's own timer has written the tree.
    const auto block = stateOf (a);

    PluginProcessor b;
    restore (b, block);

    for (auto* id : { "outputLevel", "fluxetR", "6dbOctave", "swipeHighFrequency", "swipeLowFrequency", "inputGain" })
        EXPECT_FLOAT_EQ (valueOf (b, id), valueOf (a, id)) << id;

    // outputLevelTarget and sixDbPerOctaveOn follow the restored values, so restoring runs the
    // same listeners that a live change runs.
    EXPECT_FLOAT_EQ (valueOf (b, "outputLevel"), 0.6f);
    EXPECT_EQ (b.outputLevelTarget.load(), valueOf (b, "outputLevel"));
    EXPECT_TRUE (b.sixDbPerOctaveOn.load());

    // Saved again, the restored state gives the same bytes.
    EXPECT_TRUE (stateOf (b) == block);
}

// Each broken block is restored over an output level of 0.4. Refusing a block means that value
// survives unchanged.
TEST (ProcessorState, ForeignAndBrokenStatesAreIgnored)
{
    const auto valid = blockWithXml ("<Quorlo><PARAM id=\"outputLevel\" value=\"0.9\"/></Quorlo>");

    struct Case { const char* name; juce::MemoryBlock block; };
    std::vector<Case> cases;

    // A header with no XML after it.
    cases.push_back ({ "eight bytes only", juce::MemoryBlock (valid.getData(), 8) });
    cases.push_back ({ "empty", juce::MemoryBlock() });

    juce::MemoryBlock zeroLength (valid);
    // Bytes 4 to 7 are the length field. Zeroing them declares an empty XML body.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    cases.push_back ({ "length 0", zeroLength });

    juce::MemoryBlock negativeLength (valid);
    const juce::int32 minusOne = -1;
    std::memcpy (static_cast<char*> (negativeLength.getData()) + 4, &minusOne, 4);
    cases.push_back ({ "negative length", negativeLength });

    juce::MemoryBlock otherMagic (valid);
    // Only the first byte of the magic differs.
    static_cast<char*> (otherMagic.getData())[0] = 'X';
    cases.push_back ({ "other magic", otherMagic });

    cases.push_back ({ "PARAM as root", blockWithXml ("<PARAM id=\"outputLevel\" value=\"0.9\"/>") });
    cases.push_back ({ "other root", blockWithXml ("<Other><PARAM id=\"outputLevel\" value=\"0.9\"/></Other>") });
    cases.push_back ({ "not XML", blockWithXml ("this is not <xml") });
    cases.push_back ({ "processing instruction followed by text",
                       blockWithXml ("<?xml version=\"1.0\"?><Quorlo><?pi x?>text<PARAM id=\"outputLevel\" value=\"0.9\"/></Quorlo>") });
    // A hundred thousand nested elements that are never closed, root included.
    cases.push_back ({ "nested far too deep", blockWithXml ("<Quorlo>" + juce::String::repeatedString ("<a>", 100000)) });
    cases.push_back ({ "random bytes", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10) });

    for (const auto& c : cases)
    {
        // SCOPED_TRACE tags any failure inside this iteration with the case name.
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        setValue (p, "outputLevel", 0.4f);
        restore (p, c.block);
        EXPECT_FLOAT_EQ (valueOf (p, "outputLevel"), 0.4f);
    }

    // Letter case of the root aside, the state is accepted; a missing PARAM gives the default.
    PluginProcessor p;
    setValue (p, "outputLevel", 0.4f);
    setValue (p, "fluxetR", 33.0f);
    // The root tag differs only in letter case and is accepted. fluxetR was set to 33 but is
    // missing from the state, so it falls back to its default of about 120. Restoring does not
    // keep values the state leaves out.
    restore (p, blockWithXml ("<QUORLO><PARAM id=\"outputLevel\" value=\"0.9\"/></QUORLO>"));
    EXPECT_FLOAT_EQ (valueOf (p, "outputLevel"), 0.9f);
    EXPECT_NEAR (valueOf (p, "fluxetR"), 120.0f, 0.001f);

    // Markup characters inside attribute values, and children of children, are no reason to refuse.
    restore (p, blockWithXml ("<Quorlo><PARAM id=\"outputLevel\" value=\"0.6\" note=\"<?a/><b>\"><c><d/></c></PARAM></Quorlo>"));
    EXPECT_FLOAT_EQ (valueOf (p, "outputLevel"), 0.6f);

    // A length field beyond the bytes present reads only what is there.
    auto longLength = blockWithXml ("<Quorlo><PARAM id=\"outputLevel\" value=\"0.7\"/></Quorlo>");
    // Declares 100000 bytes, far more than the short XML actually present. The value 0.7 still
    // arrives.
    const juce::int32 huge = 100000;
    std::memcpy (static_cast<char*> (longLength.getData()) + 4, &huge, 4);
    restore (p, longLength);
    EXPECT_FLOAT_EQ (valueOf (p, "outputLevel"), 0.7f);
}

// Every one of the eight parameters gets the same unusable text. Each must end up finite and at
// its own default, and the outputLevel of 0.8 set beforehand does not survive.
TEST (ProcessorState, NonFiniteStoredValuesTakeTheirDefaults)
{
    // Numbers too large for a double, whose exponent or whole part JUCE's own reader
    // would overflow or misread, count as not finite too.
    for (const juce::String text : { juce::String ("nan"), juce::String ("NaN"), juce::String ("inf"), juce::String ("-inf"),
                                     juce::String ("1e4294967296"), juce::String::repeatedString ("9", 2000) })
    {
        SCOPED_TRACE (text);
        PluginProcessor p;
        setValue (p, "outputLevel", 0.8f);

        juce::String xml ("<Quorlo>");
        for (auto* id : { "6dbOctave", "fluxetL", "fluxetLoad", "fluxetR", "inputGain",
                          "outputLevel", "swipeHighFrequency", "swipeLowFrequency" })
            xml << "<PARAM id=\"" << id << "\" value=\"" << text << "\"/>";
        xml << "</Quorlo>";

        restore (p, blockWithXml (xml));

        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const float value = valueOf (p, ranged->paramID.toRawUTF8());
            EXPECT_TRUE (std::isfinite (value)) << ranged->paramID;
            // The default in the parameter's own unit, converted from JUCE's normalized default.
            EXPECT_FLOAT_EQ (value, ranged->convertFrom0to1 (ranged->getDefaultValue())) << ranged->paramID;
        }

        // The engine targets follow the defaults too: an output level of 0.25 and a linear input
        // gain of 1.0 for 0 dB.
        EXPECT_EQ (p.outputLevelTarget.load(), 0.25f);
        EXPECT_EQ (p.inputGainTarget.load(), 1.0f);

        // The saved state carries the defaults, not the broken text.
        const auto saved = stateOf (p);
        // Skips the 8-byte header and drops the trailing zero, which leaves only the XML text to
        // search.
        EXPECT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                          .containsIgnoreCase (text));
    }

    // The parameter state takes a value from any child that names a parameter, whatever its tag.
    PluginProcessor p;
    restore (p, blockWithXml ("<Quorlo><OTHER id=\"outputLevel\" value=\"nan\"/><OTHER id=\"inputGain\" value=\"inf\"/></Quorlo>"));
    // Both values are unusable and both fall back to their defaults: 0.25 for the output level and
    // 0 dB for the input gain.
    EXPECT_EQ (valueOf (p, "outputLevel"), 0.25f);
    EXPECT_EQ (valueOf (p, "inputGain"), 0.0f);
}

// The expected values follow one rule: the end stays at least 1.1 times the start. For example,
// swipeHighFrequency sorts before swipeLowFrequency, so 5200 is restored first, then the start of
// 5000 pushes the end up to 5500. A start of 12000 gives an end of 13200, and a start of 300 gives
// 330.
TEST (ProcessorState, RestoredSweepRangeKeepsItsCoupling)
{
    // Parameters are restored in the order of their IDs, whatever the order of the
    // stored children: the end of the range first, so the start's coupling has the last word.
    struct Case { const char* name; const char* params; float start, end; };
    const Case cases[] = {
        { "end listed first", "<PARAM id=\"swipeHighFrequency\" value=\"5200\"/><PARAM id=\"swipeLowFrequency\" value=\"5000\"/>",
          5000.0f, 5500.0f },
        { "start listed first", "<PARAM id=\"swipeLowFrequency\" value=\"5000\"/><PARAM id=\"swipeHighFrequency\" value=\"5200\"/>",
          5000.0f, 5500.0f },
        { "end missing", "<PARAM id=\"swipeLowFrequency\" value=\"12000\"/>", 12000.0f, 13200.0f },
        { "others first", "<PARAM id=\"unknown\" value=\"1\"/><PARAM id=\"swipeLowFrequency\" value=\"300\"/>"
                          "<PARAM id=\"outputLevel\" value=\"0.5\"/><PARAM id=\"swipeHighFrequency\" value=\"310\"/>",
          300.0f, 330.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        restore (p, blockWithXml (juce::String ("<Quorlo>") + c.params + "</Quorlo>"));
        EXPECT_NEAR (valueOf (p, "swipeLowFrequency"), c.start, c.start * 1.0e-5f);
        EXPECT_NEAR (valueOf (p, "swipeHighFrequency"), c.end, c.end * 1.0e-5f);
    }
}

// Each case sets the end, then the start, then changes one of the two. firstIndexCache and
// lastIndexCache are set to 7 and 9 beforehand, so the test can see which of them the change
// resets to -1.
TEST (ProcessorParameters, SweepRangeCouplingTable)
{
    struct Case
    {
        const char* name;
        float start, end;        // set first, end before start
        const char* changed;
        float value;
        float expectedStart, expectedEnd;
    };

    // The factor of 1.1 works both ways, within the limits: a start of 1000 lifts the end to 1100,
    // and an end of 500 lowers the start to 500 / 1.1 = 454.545. Where the factor would cross a
    // limit, the limit wins. A start of 19000 gives an end of 20000, not 20900, and an end of 42
    // gives a start of 40, not 38.2.
    const Case cases[] = {
        { "start raises the end",          40.0f, 1050.0f, "swipeLowFrequency", 1000.0f, 1000.0f, 1100.0f },
        { "end lowers the start",        1000.0f, 5000.0f, "swipeHighFrequency", 500.0f, 454.545f, 500.0f },
        { "end cannot pass 20 kHz",        40.0f, 10000.0f, "swipeLowFrequency", 19000.0f, 19000.0f, 20000.0f },
        { "start cannot pass 40 Hz",      100.0f, 10000.0f, "swipeHighFrequency", 42.0f, 40.0f, 42.0f },
        { "wide enough: nothing moves",    40.0f, 10000.0f, "swipeLowFrequency", 2000.0f, 2000.0f, 10000.0f },
        { "narrow enough: nothing moves", 100.0f, 10000.0f, "swipeHighFrequency", 5000.0f, 100.0f, 5000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        setValue (p, "swipeHighFrequency", c.end);
        setValue (p, "swipeLowFrequency", c.start);
        p.firstIndexCache = 7;
        p.lastIndexCache = 9;

        setValue (p, c.changed, c.value);

        EXPECT_NEAR (valueOf (p, "swipeLowFrequency"), c.expectedStart, c.expectedStart * 2.0e-5f);
        EXPECT_NEAR (valueOf (p, "swipeHighFrequency"), c.expectedEnd, c.expectedEnd * 2.0e-5f);

        // True only when both ends moved by more than 0.01 from where they were set. That happens
        // only when the change dragged the other end along.
        const bool otherMoved = std::abs (valueOf (p, "swipeLowFrequency") - c.start) > 0.01f
                             && std::abs (valueOf (p, "swipeHighFrequency") - c.end) > 0.01f;
        const bool startChanged = juce::String (c.changed) == "swipeLowFrequency";
        // Changing the start clears the first-index cache, and changing the end clears the
        // last-index cache. A coupled move clears both. In the "narrow enough" case only the end
        // changes, so firstIndexCache stays at 7.
        EXPECT_EQ (p.firstIndexCache.load(), (startChanged || otherMoved) ? -1 : 7);
        EXPECT_EQ (p.lastIndexCache.load(), (! startChanged || otherMoved) ? -1 : 9);
    }
}

// Each listened-to parameter is turned into an atomic target that the audio code reads. The input
// gain is set in dB and stored as a linear factor.
TEST (ProcessorParameters, ChangesReachTheEngineTargets)
{
    PluginProcessor p;
    setValue (p, "outputLevel", 0.5f);
    setValue (p, "inputGain", -6.0f);
    setValue (p, "6dbOctave", 1.0f);
    setValue (p, "fluxetLoad", 1.0f);

    EXPECT_FLOAT_EQ (p.outputLevelTarget.load(), 0.5f);
    // -6 dB gives 10^(-6 × 0.05) = 10^-0.3, about 0.501.
    EXPECT_FLOAT_EQ (p.inputGainTarget.load(), std::pow (10.0f, -6.0f * 0.05f));
    EXPECT_TRUE (p.sixDbPerOctaveOn.load());
    EXPECT_TRUE (p.fluxetLoadOn.load());

    // Called with a value that is not finite, the targets stay usable.
    p.parameterChanged ("outputLevel", std::numeric_limits<float>::quiet_NaN());
    p.parameterChanged ("inputGain", std::numeric_limits<float>::infinity());
    // A NaN output level gives silence and an infinite gain gives unity. -120 dB gives exactly 0,
    // not 10^-6, so very low gains become silence.
    EXPECT_EQ (p.outputLevelTarget.load(), 0.0f);
    EXPECT_EQ (p.inputGainTarget.load(), 1.0f);
    p.parameterChanged ("inputGain", -120.0f);
    EXPECT_EQ (p.inputGainTarget.load(), 0.0f);

    // The Fluxet values are read directly; their changes reach no listener.
    p.firstIndexCache = 3;
    setValue (p, "fluxetR", 50.0f);
    // fluxetRValue points at the parameter's raw atomic. The new value is visible there at once,
    // while firstIndexCache stays at 3, which shows no listener ran.
    EXPECT_NEAR (p.fluxetRValue->load(), 50.0f, 0.001f);
    EXPECT_EQ (p.firstIndexCache.load(), 3);
}

// generatorOn and sweeping are values observed by the processor. valueChanged is called directly
// here to stand in for the notification.
TEST (ProcessorSwitches, ValuesMirrorIntoFlagsAndTurnOffReachesBoth)
{
    PluginProcessor p;
    p.generatorOn = true;
    p.valueChanged (p.generatorOn);
    p.sweeping = true;
    p.valueChanged (p.sweeping);
    EXPECT_TRUE (p.generatorOnFlag.load());
    EXPECT_TRUE (p.sweepingFlag.load());

    // turnSwitchesOff clears the atomic flags at once. The values themselves are only cleared by a
    // pending asynchronous update, so generatorOn still reads true here.
    p.turnSwitchesOff();
    EXPECT_FALSE (p.generatorOnFlag.load());   // the engine sees it at once
    EXPECT_FALSE (p.sweepingFlag.load());
    EXPECT_TRUE ((bool) p.generatorOn.getValue());

    p.handleUpdateNowIfNeeded();               // what the message thread does next
    EXPECT_FALSE ((bool) p.generatorOn.getValue());
    EXPECT_FALSE ((bool) p.sweeping.getValue());
}

// releaseResources may run before any prepareToPlay, and twice in a row. A later prepareToPlay
// still leaves a working processor.
TEST (ProcessorLifecycle, ReleaseWithoutPrepareAndTwiceIsSafe)
{
    {
        PluginProcessor p;
        p.releaseResources();
        p.releaseResources();
    }

    PluginProcessor p;
    // One input and one output channel at 48 kHz with 256-sample blocks, matching the buffer
    // below.
    p.setPlayConfigDetails (1, 1, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    p.releaseResources();
    p.releaseResources();
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    // After one silent block the live table holds 270 points, where a fresh processor has none.
    EXPECT_EQ (p.liveTable.points.size(), 270);
}

//==============================================================================
TEST (ProcessorState, HostileStatesLeaveTheParametersAsTheyWere)
{
    // Builds one outputLevel PARAM element. `more` adds further attributes after value.
    const auto param = [] (const juce::String& value, const juce::String& more = {})
    {
        return "<PARAM id=\"outputLevel\" value=\"" + value + "\"" + more + "/>";
    };

    struct Case { const char* what; juce::String xml; };
    // Each case must leave outputLevel at 0.4. The entity cases would expand to large or endless
    // text, and the last case gives the value attribute twice.
    const Case cases[] = {
        { "a self-referencing entity",
          "<!DOCTYPE r [<!ENTITY p1 \"v\"> <!ENTITY a \"&&&&&a;\">]><Quorlo>" + param ("&a;") + "</Quorlo>" },
        { "an entity declared large and used thousands of times",
          "<!DOCTYPE r [<!ENTITY big \"" + juce::String::repeatedString ("0", 100000) + "\">]><Quorlo>"
              + param (juce::String::repeatedString ("&big;", 5000)) + "</Quorlo>" },
        { "nested entities", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"0000000000\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                              "<Quorlo>" + param ("&c;") + "</Quorlo>" },
        { "a value of 200 000 character references", "<Quorlo>" + param (juce::String::repeatedString ("&#48;", 200000)) + "</Quorlo>" },
        { "a million character references in text", "<Quorlo>" + param ("0.9") + juce::String::repeatedString ("&#48;", 1000000) + "</Quorlo>" },
        { "the value given twice", "<Quorlo>" + param ("0.9", " value=\"nan\"") + "</Quorlo>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginProcessor p;
        quorlo::test::setParameter (p, "outputLevel", 0.4f);
        const auto block = blockWithXml (c.xml);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("outputLevel")->load(), 0.4f);
    }

    PluginProcessor p;

    // References in a stored value are read as JUCE reads them.
    const auto referenced = blockWithXml ("<Quorlo>" + param ("&#48;.&#x39;") + "</Quorlo>");
    // Character references are resolved as JUCE's XML reader resolves them, so the value reads as
    // 0.9.
    p.setStateInformation (referenced.getData(), (int) referenced.getSize());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("outputLevel")->load(), 0.9f);
}
