/*
 * Tests three StoredSession entry points against tables of good and bad inputs.
 * parseStoredCoordinate turns text into an int or nothing. decodeState accepts only JUCE's
 * size-dot-base64 block text whose stated size the text can hold. restoreProcessorState reads the
 * processor-state key from a PropertySet and returns a Result. Each table runs in a loop with
 * SCOPED_TRACE naming the input, so a failure points at its case. The restore test compares the
 * processor's whole state before and after, so a refused state must leave every parameter at its
 * default.
 */
#include "settings/StoredSession.h"

#include "engine/ParameterLayout.h"

#include <gtest/gtest.h>

#include <climits>

using quorlo::StoredSession;

TEST (StoredSession, StoredCoordinatesAreWholeNumbersWithinTheRangeOfInt)
{
    struct Case
    {
        const char* text;
        std::optional<int> expected;
    };

    // Edges sit on both sides of the int range: INT_MAX and INT_MIN pass and one beyond each
    // fails. Surrounding spaces are allowed, while exponents, trailing letters, lone or doubled
    // signs and empty text give nullopt.
    const Case cases[] {
        { "123",                  123 },
        { "-100",                 -100 },
        { "0",                    0 },
        { " 42 ",                 42 },
        { "2147483647",           INT_MAX },
        { "-2147483648",          INT_MIN },
        { "2147483648",           std::nullopt },
        { "-2147483649",          std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "4294967396",           std::nullopt },   // wraps to 100 in a 32-bit reader
        { "18446744073709551716", std::nullopt },   // wraps to 100 in a 64-bit reader
        { "-9223372036854775808", std::nullopt },
        { "left",                 std::nullopt },
        { "12abc",                std::nullopt },
        { "1e3",                  std::nullopt },
        { "-",                    std::nullopt },
        { "--5",                  std::nullopt },
        { "",                     std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (StoredSession::parseStoredCoordinate (c.text), c.expected);
    }
}

TEST (StoredSession, DecodesOnlyWellFormedStateTexts)
{
    // Seven bytes, so the round trip at the end checks the content as well as the size that the
    // table checks.
    juce::MemoryBlock original ("VC2!abc", 7);
    const auto encoded = original.toBase64Encoding();

    struct Case
    {
        juce::String text;
        bool accepted;
        size_t size;
    };

    // The number before the full stop is the byte count and must be a plain non-negative whole
    // number with nothing before it. A leading space, a sign or letters are refused here, though
    // the coordinate parser allows surrounding spaces.
    const Case cases[] {
        { encoded,                     true,  7 },
        { "0.",                        true,  0 },
        { "",                          false, 0 },
        { "no full stop",              false, 0 },
        { ".abc",                      false, 0 },
        { "-5.abcdef",                 false, 0 },
        { "99999999999.abc",           false, 0 },
        { "2000000000.abc",            false, 0 },   // more bytes than the text can hold
        { "12x.abcdefghijklmnop",      false, 0 },
        { " 3.abcd",                   false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::MemoryBlock decoded;
        EXPECT_EQ (StoredSession::decodeState (c.text, decoded), c.accepted);

        if (c.accepted)
            EXPECT_EQ (decoded.getSize(), c.size);
    }

    juce::MemoryBlock roundTrip;
    ASSERT_TRUE (StoredSession::decodeState (encoded, roundTrip));
    EXPECT_EQ (roundTrip, original);
}

TEST (StoredSession, RestoresTheStoredProcessorStateOrSaysWhyItDidNot)
{
    const auto encoded = [] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block.toBase64Encoding();
    };

    // A state whose text the gate refuses, in the stored form all the same.
    const auto unclosed = []
    {
        // Built by hand in the layout copyXmlToBinary writes: a header word, the byte count
        // including the terminating zero, the text and then that zero. Only the XML inside is
        // wrong.
        const juce::String text ("<Quorlo><PARAM id=\"x\"");
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock().toBase64Encoding();
    }();

    quorlo::PluginProcessor changed;
    auto* inputGain = changed.parameters.getParameter (quorlo::ParameterIds::inputGain);
    // Moves the gain to the other half of its range from wherever it starts, e.g. 0.3 becomes 0.75
    // and 0.6 becomes 0.25, so the state always differs from the default.
    inputGain->setValueNotifyingHost (inputGain->getValue() < 0.5f ? 0.75f : 0.25f);
    juce::MemoryBlock changedState;
    changed.getStateInformation (changedState);
    {
        quorlo::PluginProcessor untouched;
        juce::MemoryBlock defaults;
        untouched.getStateInformation (defaults);
        // Without this difference, a restore that silently did nothing would still pass the
        // changedState case.
        ASSERT_NE (changedState, defaults);
    }

    struct Case
    {
        juce::String stored;
        juce::String failure;   // empty: restored
    };

    const Case cases[] {
        { {},                                             {} },
        { "0.",                                           {} },
        { changedState.toBase64Encoding(),                {} },
        { "-1.garbage",                                   "The stored processor state is damaged: it is not in the form it is stored in." },
        { juce::MemoryBlock ("not a state", 11).toBase64Encoding(),
          "The stored processor state was refused: It is not in the form of a saved state." },
        { encoded (juce::XmlElement ("OTHER")),           "The stored processor state was refused: It is the state of something else (\"OTHER\")." },
        { unclosed,                                       "The stored processor state was refused: It is not XML within the bounds of a saved state." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::PropertySet settings;

        // An empty stored text leaves the key absent, which must count as nothing to restore
        // rather than as a failure.
        if (c.stored.isNotEmpty())
            settings.setValue (StoredSession::processorStateKey, c.stored);

        quorlo::PluginProcessor processor;
        juce::MemoryBlock defaults, after;
        processor.getStateInformation (defaults);

        const auto restored = StoredSession (&settings).restoreProcessorState (processor);
        EXPECT_EQ (restored.getErrorMessage(), c.failure);
        processor.getStateInformation (after);
        // Only the well-formed changed state may alter the processor; every refused or empty case
        // must leave it exactly at its defaults.
        EXPECT_EQ (after, c.stored == changedState.toBase64Encoding() ? changedState : defaults);
    }

    quorlo::PluginProcessor processor;
    // With no PropertySet at all there is nothing to restore, and that counts as success.
    EXPECT_TRUE (StoredSession (nullptr).restoreProcessorState (processor).wasOk());
}
