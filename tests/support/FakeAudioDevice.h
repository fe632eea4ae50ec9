/*
 * Stands in for a juce::AudioIODevice: open, start, stop and close do nothing. Every query returns
 * either a fixed answer or one of the public fields below, which a test sets before handing the
 * device to the code under test.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace quorlo::test
{

/** An audio device that does nothing and reports what the test sets. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice() : juce::AudioIODevice ("Fake", "Fake") {}

    juce::StringArray getOutputChannelNames() override            { return { "out 1", "out 2" }; }
    // Fixed names, three inputs against two outputs, independent of the active-channel masks.
    juce::StringArray getInputChannelNames() override             { return { "in 1", "in 2", "in 3" }; }
    // Each list holds only the current value, so changing sampleRate or bufferSize changes both
    // what is offered and what is current.
    juce::Array<double> getAvailableSampleRates() override        { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override            { return { bufferSize }; }
    int getDefaultBufferSize() override                            { return bufferSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    // Open at all times and playing never, whatever open, start, stop or close were called with.
    bool isOpen() override                                         { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override                                      { return false; }
    juce::String getLastError() override                           { return {}; }
    int getCurrentBufferSizeSamples() override                     { return bufferSize; }
    double getCurrentSampleRate() override                         { return sampleRate; }
    int getCurrentBitDepth() override                              { return 32; }
    juce::BigInteger getActiveOutputChannels() const override      { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override       { return activeInputs; }
    int getOutputLatencyInSamples() override                       { return outputLatency; }
    int getInputLatencyInSamples() override                        { return inputLatency; }
    int getXRunCount() const noexcept override                     { return xruns; }

    int bufferSize = 512;
    double sampleRate = 44100.0;
    // Bit masks of active channels, empty by default, so no channel is active until the test sets
    // bits.
    juce::BigInteger activeInputs, activeOutputs;
    int inputLatency = 0, outputLatency = 0;
    // -1 is the count JUCE's interface uses for a device that cannot report xruns.
    int xruns = -1;
};

} // namespace quorlo::test
