/*
 * Checks the tone PluginProcessor::generateTone writes: a sine scaled by output level and
 * envelope, optionally by a 6 dB per octave factor and a Fluxet load factor, limited to full
 * scale, and equal in every channel. The helpers rebuild the expected signal on their own: sineAt
 * repeats the phase formula, rampGains replays a linear ramp in float, and toneAmplitude fits one
 * buffer's amplitude. Tests call generateTone directly with smoothers at rest, or run blocks
 * through a Loopback to follow fades and the sweep reset.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "support/Loopback.h"

#include <cmath>
#include <vector>

using quorlo::PluginProcessor;
using namespace quorlo::test;

namespace
{
constexpr double sampleRate = 44100.0;

/** The sample the tone generator writes at sample i of its run, for amplitude 1. */
double sineAt (double frequency, int i)
{
    // The phase advances 2π per period in samples, 44.1 samples at 1000 Hz, starting at 0 with the
    // run.
    return std::sin ((double) i * (juce::MathConstants<double>::twoPi / (sampleRate / frequency)));
}

/** The gains a linear ramp gives sample by sample, accumulated in float as the smoother does. */
std::vector<float> rampGains (float from, float to, int steps, int length)
{
    std::vector<float> gains;
    const float step = (to - from) / (float) steps;
    float value = from;
    // Each sample first advances the ramp, and the last step lands exactly on `to`, which is then
    // held: from 0 to 1 in 4 steps over 6 samples gives 0.25, 0.5, 0.75, 1, 1, 1.
    for (int countdown = steps; (int) gains.size() < length;)
    {
        if (countdown > 0)
            value = --countdown > 0 ? value + step : to;
        gains.push_back (value);
    }
    return gains;
}

/** A processor prepared at 44100 Hz with level and envelope at rest. */
std::unique_ptr<PluginProcessor> restingProcessor (float level = 0.25f)
{
    auto p = std::make_unique<PluginProcessor>();
    p->setPlayConfigDetails (1, 1, sampleRate, 512);
    p->prepareToPlay (sampleRate, 512);
    // Setting current and target together means no ramp runs, so level 0.25 gives a steady
    // amplitude of 0.25 without compensation.
    p->outputLevelSmoother.setCurrentAndTargetValue (level);
    p->envelope.setCurrentAndTargetValue (1.0f);
    return p;
}

/** Generates one buffer from a fresh phase and fits the sine's amplitude to it. */
double toneAmplitude (PluginProcessor& p, int channels = 1, int samples = 2048)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    p.generateTone (buffer);

    double num = 0.0, den = 0.0;
    const double f = p.currentFrequency.load();
    for (int i = 0; i < samples; ++i)
    {
        const double s = sineAt (f, i);
        // Least squares against a unit sine from phase 0: num / den is the amplitude, so a buffer
        // of exactly 0.25 * s gives 0.25. This needs a processor that has not generated yet.
        num += buffer.getSample (0, i) * s;
        den += s * s;
    }

    for (int ch = 1; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i));

    return num / den;
}
} // namespace

TEST (TestTone, DefaultsGiveASteadySineInEveryChannel)
{
    auto p = restingProcessor();
    p->currentFrequency = 1000.0f;
    EXPECT_NEAR (toneAmplitude (*p, 2), 0.25, 1.0e-6);
}

TEST (TestTone, CompensationTable)
{
    struct Case
    {
        const char* name;
        bool sixDb, load;
        float r, l;              // Fluxet ohms and millihenries
        int referenceIndex;      // the lowest measured point, -1 for none
        float frequency;
        double expected;
    };

    // The rows trace as follows. 6 dB per octave scales 0.25 by 40 over the frequency. The load
    // rows at 100 and 200 Hz multiply 0.25 by 1.1452 and 1.5576. At 1005 Hz a factor of about 6.2
    // would give 1.55, so the amplitude is capped at 1.0. With both on, 0.25 * (40 / 200) *
    // 1.5576.
    const Case cases[] = {
        { "6 dB/octave at 10048 Hz",             true,  false, 120.0f, 0.4f,  0, 10048.0f, 0.25 * 40.0 / 10048.0 },
        { "load, defaults, 10048 Hz",            false, true,  120.0f, 0.4f,  0, 10048.0f, 0.2555 },
        { "load, defaults, 19591 Hz",            false, true,  120.0f, 0.4f,  0, 19591.0f, 0.2702 },
        { "load, 10 ohm 10 mH, 100 Hz",          false, true,  10.0f,  10.0f, 0, 100.0f,   0.2863 },
        { "load, 10 ohm 10 mH, 200 Hz",          false, true,  10.0f,  10.0f, 0, 200.0f,   0.3894 },
        { "load capped at full scale, 1005 Hz",  false, true,  10.0f,  10.0f, 0, 1005.0f,  1.0 },
        { "both: 6 dB first, then the load",     true,  true,  10.0f,  10.0f, 0, 200.0f,   0.25 * 0.2 * 1.5576 },
        { "below the lowest measured point",     true,  true,  10.0f,  10.0f, 40, 100.0f,  0.25 },
        { "no measured point: no compensation",  true,  true,  10.0f,  10.0f, -1, 1005.0f, 0.25 },
        { "switches off",                        false, false, 10.0f,  10.0f, 0, 1005.0f,  0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = restingProcessor();
        setParameter (*p, "fluxetR", c.r);
        setParameter (*p, "fluxetL", c.l);
        p->sixDbPerOctaveOn = c.sixDb;
        p->fluxetLoadOn = c.load;
        if (c.referenceIndex >= 0)
            p->liveTable.setPoint (c.referenceIndex, { p->liveTable.points[c.referenceIndex].f, 0.1f, 0.0f });
        p->currentFrequency = c.frequency;

        EXPECT_NEAR (toneAmplitude (*p), c.expected, c.expected * 2.0e-4);
    }

    EXPECT_NEAR (PluginProcessor::fluxetLoadFactor (1005.0f, 40.0f, 10.0f, 10.0f), 6.2, 0.05);
}

TEST (TestTone, FadeInFollowsTheEnvelopeSampleBySample)
{
    PluginProcessor p;
    Loopback loop (p, sampleRate, 512);
    loop.recordOutput = true;
    loop.prepare();
    p.outputLevelSmoother.setCurrentAndTargetValue (0.25f);

    loop.runBlock();                     // generator off: silence
    for (float s : loop.recordedOutput)
        EXPECT_EQ (s, 0.0f);

    switchOn (p);
    loop.recordedOutput.clear();
    loop.runBlocks (20);                 // 10240 samples, more than the 8820 of the fade

    const auto& out = loop.recordedOutput;
    // The fade lasts 0.2 s, 8820 samples at 44100 Hz; each sample must be 0.25 times the ramp gain
    // times a 40 Hz sine that starts at switch-on.
    const auto envelope = rampGains (0.0f, 1.0f, 8820, (int) out.size());
    for (int i = 0; i < (int) out.size(); ++i)
        EXPECT_NEAR (out[(size_t) i], 0.25 * envelope[(size_t) i] * sineAt (40.0, i), 1.0e-6) << i;
}

TEST (TestTone, LevelChangeRampsAndFadeOutEndsInSilence)
{
    PluginProcessor p;
    Loopback loop (p, sampleRate, 512);
    loop.prepare();
    p.outputLevelSmoother.setCurrentAndTargetValue (0.25f);
    switchOn (p, false);
    loop.runBlocks (20);                 // past the fade-in: 10240 samples of tone so far

    setParameter (p, "outputLevel", 0.5f);
    loop.recordOutput = true;
    loop.runBlocks (10);

    const auto& out = loop.recordedOutput;
    const int start = 20 * 512;
    // The level ramps over 4410 samples, 0.1 s, and the sine continues from sample 10240, since
    // recording began after 20 blocks.
    const auto level = rampGains (0.25f, 0.5f, 4410, (int) out.size());
    for (int i = 0; i < (int) out.size(); ++i)
        EXPECT_NEAR (out[(size_t) i], level[(size_t) i] * sineAt (40.0, start + i), 1.0e-6) << i;

    // Off: 0.2 s of fade, then every block is silence and the sweep state resets.
    p.generatorOnFlag = false;
    loop.recordedOutput.clear();
    loop.runBlocks (18);                 // 9216 samples > 8820
    // Only samples from 8820 on must be silent; a nonzero sample 100 shows the fade did not cut
    // the tone at once.
    for (size_t i = 8820; i < loop.recordedOutput.size(); ++i)
        EXPECT_EQ (loop.recordedOutput[i], 0.0f) << i;
    EXPECT_GT (std::abs (loop.recordedOutput[100]), 0.0f);
    EXPECT_EQ (p.sweepState, 0);
    EXPECT_EQ (p.averageCount, 0);
}

TEST (TestTone, LoadCapCoversOnlyTheFactorsAtRest)
{
    // A load factor of about 6.2: while the level ramps it is not part of the
    // capped amplitude, so the output follows the ramp and then steps to full scale.
    auto p = restingProcessor (0.25f);
    setParameter (*p, "fluxetR", 10.0f);
    setParameter (*p, "fluxetL", 10.0f);
    p->fluxetLoadOn = true;
    p->liveTable.setPoint (0, { 40.0f, 0.1f, 0.0f });
    p->currentFrequency = 1005.0f;
    // While the level ramps, the output is the ramped level alone. After 4410 samples, 0.5 times
    // about 6.2 is capped, so the tone goes on at amplitude 1 from sample 4410.
    p->outputLevelSmoother.setTargetValue (0.5f);

    juce::AudioBuffer<float> buffer (1, 4410);
    p->generateTone (buffer);
    const auto level = rampGains (0.25f, 0.5f, 4410, 4410);
    for (int i = 0; i < 4410; ++i)
        EXPECT_NEAR (buffer.getSample (0, i), level[(size_t) i] * sineAt (1005.0, i), 1.0e-6) << i;

    juce::AudioBuffer<float> after (1, 441);
    p->generateTone (after);
    for (int i = 0; i < 441; ++i)
        EXPECT_NEAR (after.getSample (0, i), sineAt (1005.0, 4410 + i), 1.0e-5) << i;
}

TEST (TestTone, AmplitudeStaysWithinFullScale)
{
    auto p = restingProcessor();
    p->currentFrequency = 1000.0f;

    // A NaN level gives silence, and a level of 3.0 is held to amplitude 1.
    p->outputLevelSmoother.setCurrentAndTargetValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (toneAmplitude (*p), 0.0);

    auto q = restingProcessor (3.0f);
    q->currentFrequency = 1000.0f;
    EXPECT_NEAR (toneAmplitude (*q), 1.0, 1.0e-6);

    // A silent latency phase mutes the tone whatever the settings.
    auto r = restingProcessor (1.0f);
    r->latencyTestRunning = true;
    r->latencySilentPhase = true;
    EXPECT_EQ (toneAmplitude (*r), 0.0);
}

TEST (TestTone, FrequencyChangeKeepsThePhase)
{
    auto p = restingProcessor (1.0f);
    p->currentFrequency = 1000.0f;
    juce::AudioBuffer<float> first (1, 100), second (1, 100);
    p->generateTone (first);
    p->currentFrequency = 1500.0f;
    p->generateTone (second);

    // After 100 samples at 1000 Hz the phase is about 14.25 rad; the 1500 Hz run must continue
    // from there, not restart at 0.
    const double phase = 100.0 * juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (second.getSample (0, i),
                     std::sin (phase + i * juce::MathConstants<double>::twoPi * 1500.0 / sampleRate), 1.0e-5) << i;
}
