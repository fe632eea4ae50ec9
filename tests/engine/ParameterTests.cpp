/*
 * Checks the parameter layout that the processor's value-tree state is built from, and the text
 * and range conversions it relies on. A minimal `ParameterHost` builds the real layout so each
 * test can read back parameter order, names, categories and defaults. Tests then drive typed text
 * through `getValueForText` and the range back into units. Separate tests exercise
 * `LogarithmicRange` and the standalone value-to-text and text-to-value functions directly.
 * Together they pin that clamping, infinity, NaN and out-of-range digits always land inside each
 * parameter's range.
 */
#include <gtest/gtest.h>

#include "engine/LogarithmicRange.h"
#include "engine/ParameterConversions.h"
#include "engine/ParameterLayout.h"

#include <cmath>

namespace
{
/** The smallest processor that can hold a parameter state with the real layout. */
struct ParameterHost : juce::AudioProcessor
{
    // The null undo manager leaves the state with no undo history, and the layout is built once
    // here, so every test that makes a host sees a fresh set of defaults.
    ParameterHost() : state (*this, nullptr, "Quorlo", quorlo::createParameterLayout()) {}

    // Every remaining `AudioProcessor` pure virtual is stubbed so the host can be instantiated;
    // none of them is called by these tests.
    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Dereferences the state's lookup directly, so callers pass only ids that exist in the layout.
    juce::RangedAudioParameter& param (const char* id) { return *state.getParameter (id); }

    /** The value, in the parameter's own unit, that typing the text gives. */
    float valueForText (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        // `getValueForText` yields a normalised 0..1 position, so `convertFrom0to1` is needed to
        // compare against values in Hz, Ohm, mH or plain units. Clamping in the range shows up in
        // the result, for example "50 kHz" on a 40..20000 range gives 20000.
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (Parameters, LayoutOrderNamesCategoriesAndDefaults)
{
    ParameterHost host;

    struct Expected
    {
        const char* id;
        const char* name;
        juce::AudioProcessorParameter::Category category;
        float defaultValue;
        const char* defaultText;
    };

    const auto generic = juce::AudioProcessorParameter::genericParameter;
    const auto otherMeter = juce::AudioProcessorParameter::otherMeter;

    // Rows are in the order the layout declares them, because the loop below compares `params[i]`
    // with `expected[i]` by index.
    const Expected expected[] = {
        { "6dbOctave",          "-6db/octave",            generic,    0.0f,     "Off" },
        { "fluxetLoad",         "Fluxet load",            generic,    0.0f,     "Off" },
        { "fluxetR",            "Fluxet Resistance, Ohm", otherMeter, 120.0f,   "120 Ohm" },
        { "fluxetL",            "Fluxet Inductance, mH",  otherMeter, 0.4f,     "0.4 mH" },
        { "swipeLowFrequency",  "Swipe Start",            otherMeter, 40.0f,    "40 Hz" },
        { "swipeHighFrequency", "Swipe End",              otherMeter, 10000.0f, "10.0 kHz" },
        { "inputGain",          "Input Gain",             generic,    0.0f,     "0.00" },
        { "outputLevel",        "Output Level",           generic,    0.25f,    "0.25" },
    };

    const auto& params = host.getParameters();
    ASSERT_EQ (params.size(), 8);
    EXPECT_EQ ((int) otherMeter, 0x20005);

    for (int i = 0; i < 8; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        // A length limit of 100 is large enough that no name is truncated, so the full names are
        // compared.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getCategory(), e.category);
        // The raw value is in the parameter's own unit, not normalised, so defaults such as 120
        // Ohm compare directly.
        EXPECT_FLOAT_EQ (host.state.getRawParameterValue (e.id)->load(), e.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
    }

    // The linear ones step by 0.01, the logarithmic ones are continuous.
    EXPECT_FLOAT_EQ (host.param ("outputLevel").getNormalisableRange().interval, 0.01f);
    EXPECT_FLOAT_EQ (host.param ("inputGain").getNormalisableRange().interval, 0.01f);
    EXPECT_EQ (host.param ("swipeHighFrequency").getNormalisableRange().interval, 0.0f);
}

TEST (Parameters, LogarithmicRangeBothWaysAndClamped)
{
    LogarithmicRange<float> range (40.0f, 20000.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // A zero interval makes the logarithmic range continuous, and a skew of 1 leaves the mapping
    // purely logarithmic.
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_EQ (range.skew, 1.0f);

    struct ToPosition { float value, position; };
    // Anything outside the range, including zero, negatives, NaN and both infinities, maps to
    // position 0 or 1. Non-finite and non-positive inputs go to the start, never to NaN.
    for (auto c : { ToPosition { 40.0f, 0.0f }, { 20000.0f, 1.0f }, { 10.0f, 0.0f }, { 30000.0f, 1.0f },
                    { 0.0f, 0.0f }, { -5.0f, 0.0f }, { nan, 0.0f }, { inf, 0.0f }, { -inf, 0.0f } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (range.convertTo0to1 (c.value), c.position);
    }
    // Worked example: ln(10000/40) / ln(20000/40) = 5.521 / 6.215 ≈ 0.888.
    EXPECT_NEAR (range.convertTo0to1 (10000.0f), 0.888f, 0.0005f);
    // The geometric mean, sqrt(800000) ≈ 894.4 Hz, sits exactly halfway on a logarithmic scale.
    EXPECT_NEAR (range.convertTo0to1 (std::sqrt (40.0f * 20000.0f)), 0.5f, 1.0e-6f);

    struct ToValue { float position, value; };
    // Positions outside 0..1 are clamped, and a NaN position gives the range start.
    for (auto c : { ToValue { 0.0f, 40.0f }, { 1.0f, 20000.0f }, { -0.5f, 40.0f }, { 1.5f, 20000.0f },
                    { nan, 40.0f }, { -inf, 40.0f } })
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (range.convertFrom0to1 (c.position), c.value);
    }
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), std::sqrt (40.0f * 20000.0f), 0.01f);

    // Round trip across the range.
    for (float v : { 41.0f, 1000.0f, 19591.0f })
        EXPECT_NEAR (range.convertFrom0to1 (range.convertTo0to1 (v)), v, v * 1.0e-5f);
}

TEST (Parameters, ValueToTextTable)
{
    const auto frequency = quorlo::buildFrequencyToStringFunction();
    const auto resistance = quorlo::buildResistanceToStringFunction();
    const auto inductance = quorlo::buildInductanceToStringFunction();

    struct Case { const quorlo::ValueToTextFunction* fn; float value; const char* text; };
    // These rows pin the unit switch points. 999.9 Hz rounds to "1000 Hz" because the kHz form is
    // chosen on the unrounded value, while 1000 Hz itself becomes "1.0 kHz". Inductance keeps one
    // decimal below 100 mH, so 99.99 shows as "100.0 mH" but 100 shows as "100 mH".
    const Case cases[] = {
        { &frequency, 40.0f, "40 Hz" },        { &frequency, 999.9f, "1000 Hz" },
        { &frequency, 999.9999f, "1000 Hz" },  { &frequency, 1000.0f, "1.0 kHz" },
        { &frequency, 19591.0f, "19.6 kHz" },  { &resistance, 120.0f, "120 Ohm" },
        { &resistance, 999.99f, "1000 Ohm" },  { &resistance, 1500.0f, "1.5 kOhm" },
        { &inductance, 0.4f, "0.4 mH" },       { &inductance, 99.99f, "100.0 mH" },
        { &inductance, 100.0f, "100 mH" },     { &inductance, 300.0f, "300 mH" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ ((*c.fn) (c.value, 3), c.text) << c.value;   // the length limit is ignored
    }
}

TEST (Parameters, TextToValueTable)
{
    ParameterHost host;

    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "swipeLowFrequency", "2.5 kHz", 2500.0f },
        { "swipeLowFrequency", "2.5KHZ", 2500.0f },
        { "swipeLowFrequency", "2.5k", 40.0f },      // not kHz: 2.5 Hz, limited by the range
        { "swipeLowFrequency", "440", 440.0f },
        { "swipeLowFrequency", "abc", 40.0f },
        { "swipeHighFrequency", "50 kHz", 20000.0f },
        { "fluxetR", "2.5k", 2500.0f },
        { "fluxetR", "1.2 kOhm", 1200.0f },
        { "fluxetR", "47", 47.0f },
        { "fluxetL", "0.4 mH", 0.4f },
        { "fluxetL", "12", 12.0f },
        { "outputLevel", "0.5", 0.5f },
        { "inputGain", "-6", -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        // The tolerance scales with the expected value, so 1e-5 relative error is allowed, and an
        // expected 0 must match exactly.
        EXPECT_NEAR (host.valueForText (c.id, c.text), c.value, std::abs (c.value) * 1.0e-5f);
    }

    // The conversion functions themselves, before the range.
    EXPECT_FLOAT_EQ (quorlo::buildStringToFrequencyFunction() ("2.5k"), 2.5f);
    EXPECT_FLOAT_EQ (quorlo::buildStringToResistanceFunction() ("2.5k"), 2500.0f);
    // Inductance ignores a "k" suffix, so "3 k" stays 3.
    EXPECT_FLOAT_EQ (quorlo::buildStringToInductanceFunction() ("3 k"), 3.0f);
}

TEST (Parameters, TypedInfinityGoesToTheEndOfTheRange)
{
    ParameterHost host;

    // What typed text that reads as 0 gives: the start of a logarithmic range, 0 of a linear one.
    struct Param { const char* id; float bottom, top, zero; };
    // The `zero` column is what text reading as 0 gives. On a logarithmic range 0 is below the
    // start and clamps to the bottom, while a linear range contains 0 itself.
    const Param params[] = {
        { "fluxetR", 1.0f, 10000.0f, 1.0f },
        { "fluxetL", 0.1f, 300.0f, 0.1f },
        { "swipeLowFrequency", 40.0f, 20000.0f, 40.0f },
        { "swipeHighFrequency", 40.0f, 20000.0f, 40.0f },
        { "inputGain", -20.0f, 20.0f, 0.0f },
        { "outputLevel", 0.0f, 1.0f, 0.0f },
    };

    enum Expected { top, bottom, zero };
    struct Text { const char* text; Expected expected; };
    // Infinity in any case, with a sign, leading spaces or a unit suffix, goes to an end of the
    // range. NaN and unparsable text read as 0.
    const Text texts[] = {
        { "inf", top },          { "-inf", bottom },       { "+inf", top },
        { "INF", top },          { "Infinity", top },      { "  -Infinity", bottom },
        { "inf kHz", top },      { "-inf kOhm", bottom },  { "inf mH", top },
        { "nan", zero },         { "-NaN", zero },         { "abc", zero },
        { "1e400", zero },       // digits beyond a double's range
    };

    for (const auto& p : params)
    {
        for (const auto& t : texts)
        {
            SCOPED_TRACE (juce::String (p.id) + " \"" + t.text + "\"");
            const float expected = t.expected == top ? p.top : (t.expected == bottom ? p.bottom : p.zero);
            EXPECT_NEAR (host.valueForText (p.id, t.text), expected, std::abs (expected) * 1.0e-5f);
        }
    }
}

TEST (Parameters, NonFiniteTextNeverGivesANonFiniteValue)
{
    ParameterHost host;

    for (auto* id : { "fluxetR", "fluxetL", "swipeLowFrequency", "swipeHighFrequency", "inputGain", "outputLevel" })
    {
        auto& p = host.param (id);
        const auto range = p.getNormalisableRange();

        for (auto* text : { "nan", "NaN", "inf", "-inf", "Infinity kHz", "1e4294967296" })
        {
            SCOPED_TRACE (juce::String (id) + " " + text);
            const float position = p.getValueForText (text);
            // The position must be finite and inside 0..1 before it is stored, since
            // `setValueNotifyingHost` would otherwise pass a bad value on to the stored parameter.
            ASSERT_TRUE (std::isfinite (position));
            EXPECT_GE (position, 0.0f);
            EXPECT_LE (position, 1.0f);

            p.setValueNotifyingHost (position);
            // Reading back through the state checks the denormalised value that the engine would
            // see, not just the normalised position.
            const float value = host.state.getRawParameterValue (id)->load();
            EXPECT_TRUE (std::isfinite (value));
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
        }
    }

    for (const auto& fn : { quorlo::buildStringToFrequencyFunction(), quorlo::buildStringToResistanceFunction(),
                            quorlo::buildStringToInductanceFunction() })
        EXPECT_TRUE (std::isfinite (fn ("nan")));

    // Beyond a double's range, however JUCE's own reader would take the digits.
    for (const juce::String text : { juce::String ("1e4294967296"), juce::String ("2e-99999999999"),
                                     juce::String::repeatedString ("9", 2000) })
        EXPECT_EQ (quorlo::readTypedNumber (text), 0.0f);
    // Exponent notation within range is accepted and any trailing unit text is ignored.
    EXPECT_FLOAT_EQ (quorlo::readTypedNumber ("2.5e3 Hz"), 2500.0f);

    // A logarithmic parameter given a non-finite position lands on its start.
    auto& start = host.param ("swipeHighFrequency");
    start.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (host.state.getRawParameterValue ("swipeHighFrequency")->load(), 40.0f);
}
