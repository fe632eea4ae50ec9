#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ResponseTable.h"
#include "level_meter/LevelMeterSource.h"

#include <atomic>
#include <limits>

namespace quorlo
{

/** The measurement engine.

    It plays a phase-continuous test tone, steps it through a 270-point frequency
    table, measures the RMS that comes back on input channel 0 and stores it in
    the live response table, with a latency test that sets the settling time and
    level compensation over frequency.

    Threads: the window writes the switch Values and the request flags on the
    message thread; the engine runs in processBlock on the audio thread and reads
    them through atomics. The live table is written only by the engine, under
    liveTableLock; readers on the message thread copy it under the same lock.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::Value::Listener,
                        public juce::AsyncUpdater
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a state that getStateInformation gave, as setStateInformation does, or leaves
        the parameters as they are and says why the bytes are not such a state.
    */
    juce::Result restoreState (const void* data, int sizeInBytes);

    //==============================================================================
    /** Reacts to a parameter change: mirrors switches and targets into atomics and
        keeps the end of the sweep range at least 1.1 times its start. Message thread.
    */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Mirrors the two switch Values into their flags. Message thread. */
    void valueChanged (juce::Value& value) override;

    /** Stops the generator and the sweep: the flags at once, the Values later on
        the message thread. Callable from any thread but the audio thread.
    */
    void turnSwitchesOff();

    void handleAsyncUpdate() override;

    /** What the audio device reports, handed over by the host on the audio thread before
        each block: its dropout count (juce::AudioIODevice::getXRunCount) and its input plus
        output latency in samples, each -1 when the device reports none. Lock-free and
        allocation-free. A change of either from one block to the next discards the window
        being measured and makes the latency test run again before the next point.
    */
    void reportDeviceState (int dropoutCount, int latencySamples) noexcept;

    /** The problems the warning strip may report, read by the editor's timer. */
    struct Warnings
    {
        bool noInputChannel = false;
        bool signalTooLow = false;
        bool toneDoesNotComeBack = false;   ///< the latency test found no return, even with its longest phases
        bool toneCapped = false;            ///< the compensation asks for more than full scale
        float sampleRateLimit = 0.0f;       ///< the highest measurable frequency while the range asks for more, else 0
    };

    Warnings getWarnings() const noexcept;

    //==============================================================================
    // Shared with the window. Everything below is public so the window and the
    // shell can reach it directly.

    juce::Value generatorOn;
    juce::Value sweeping;
    std::atomic<bool> generatorOnFlag { false };
    std::atomic<bool> sweepingFlag { false };

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> sixDbPerOctaveOn { false };
    std::atomic<bool> fluxetLoadOn { false };
    std::atomic<bool> resetTableRequested { false };
    std::atomic<bool> restartRequested { false };
    std::atomic<float> currentFrequency { 40.0f };
    std::atomic<float> outputLevelTarget { 0.25f };
    std::atomic<float> inputGainTarget { 1.0f };

    std::atomic<float>* swipeLowFrequencyValue = nullptr;
    std::atomic<float>* swipeHighFrequencyValue = nullptr;
    std::atomic<float>* fluxetRValue = nullptr;
    std::atomic<float>* fluxetLValue = nullptr;

    std::atomic<bool> signalTooLow { false };
    std::atomic<bool> noInputChannel { false };
    std::atomic<bool> toneDoesNotComeBack { false };
    std::atomic<bool> toneCapped { false };

    /** The highest table frequency below half the sample rate, and the lowest one at or above
        it (infinite when every point can be measured). Set by prepareToPlay.
    */
    std::atomic<float> highestMeasurableFrequency { 19591.0f };
    std::atomic<float> lowestUnmeasurableFrequency { std::numeric_limits<float>::infinity() };

    /** The device's reports, as reportDeviceState stores them. */
    std::atomic<int> deviceDropoutCount { -1 };
    std::atomic<int> deviceLatencySamples { -1 };

    std::atomic<int> firstIndexCache { -1 };
    std::atomic<int> lastIndexCache { -1 };

    ResponseTable liveTable;
    juce::SpinLock liveTableLock;

    lumetra::LevelMeterSource inputLevelSource;
    lumetra::LevelMeterSource outputLevelSource;

    //==============================================================================
    // The engine's operations, audio thread (prepareToPlay aside).

    /** Rebuilds the live table as unmeasured frequency points when a reset was requested. */
    void rebuildTableIfRequested();

    /** Moves the sweep back to the bottom of the range when a restart was requested. */
    void restartIfRequested();

    /** The first table index inside the sweep range, or -1. */
    int getFirstIndex();

    /** The last table index inside the sweep range, or -1. */
    int getLastIndex();

    /** Samples in a measurement window at the current tone frequency. */
    int getWindowLength() const;

    /** Discards the next settleBlocks + 2 measuring blocks. */
    void restartSettling() noexcept;

    /** Writes the test tone, with its fade, level ramp and compensation, into every channel. */
    void generateTone (juce::AudioBuffer<float>& buffer);

    /** Judges a complete window, stores the point and advances the sweep. */
    void evaluateWindow();

    void startLatencyTest (float threshold);
    void latencyTestStep();

    /** Takes in what the host reported since the last block: a dropout or a new latency
        discards the window in progress and restarts or schedules the latency test.
    */
    void takeDeviceReports();

    /** The frequencies of the table: 40 Hz, then 40 * 10^(a / pointsPerDecade)
        rounded to whole hertz, up to 20 kHz.
    */
    static int fillFrequencyTable (juce::Array<ResponsePoint>& points, juce::uint32 pointsPerDecade);

    /** Point a of the frequency table: round (40 * 10^(a / pointsPerDecade)). */
    static float tableFrequency (juce::uint32 a, juce::uint32 pointsPerDecade);

    /** The highest index of the frequency table whose frequency lies below half the sample
        rate; -1 when none does. A tone at or above it would come back as an alias.
    */
    static int highestMeasurableIndex (double sampleRate, juce::uint32 pointsPerDecade);

    /** round (periods * k * sampleRate / f), with k 1 up to 800 Hz, 2 up to 2 kHz, else 4. */
    static int windowLengthFor (float frequency, double sampleRate, int periodsPerWindow);

    /** The level factor of the Fluxet load: Z (f) / Z (reference) for a coil of
        resistance r ohms and inductance l millihenries.
    */
    static float fluxetLoadFactor (float frequency, float reference, float r, float l);

    //==============================================================================
    // Engine state, touched by the audio thread only (after prepareToPlay).

    bool engineGeneratorOn = false;
    bool engineSweeping = false;
    int sweepState = 0;                 ///< 0 measuring, 1 fading out at the top, 2 fading in at the bottom
    int settleBlocks = 0;
    std::atomic<int> settleCounter { -100 };
    double windowMeanSquare = 0.0;
    juce::uint32 windowSamples = 0;
    int periodsPerWindow = 60;
    juce::uint32 pointsPerDecade = 100;
    std::atomic<int> currentIndex { 0 };
    std::atomic<float> measuredLevel { 0.0f };
    juce::SmoothedValue<float> inputGainSmoother;
    int preparedBlockSize = 0;
    double preparedSampleRate = 44100.0;

    juce::ToneGeneratorAudioSource tone;
    juce::SmoothedValue<float> outputLevelSmoother;
    juce::SmoothedValue<float> envelope;

    float latencyPhaseSeconds = 0.4f;
    int latencyPhaseCount = 7;
    int latencyPhaseBlocks = 0;
    bool latencyTestPending = true;
    bool latencyTestRunning = false;
    bool latencySilentPhase = true;
    int latencyPhasesLeft = 0;
    int latencyBlocksLeft = 0;
    bool latencyWaitingForOnset = false;
    float latencyThreshold = 0.0f;
    int latencyOnsetCount = 0;
    float latencyMeanDelay = 0.0f;

    /** Phases of the latency test grow, by doubling, up to this many times their first length,
        while the tone is still heard at the end of a silent phase (a round trip longer than a phase).
    */
    static constexpr int longestLatencyPhaseFactor = 8;
    int latencyBasePhaseBlocks = 0;
    int latencyRestartsLeft = 0;        ///< restarts for dropouts the running test may still take
    static constexpr int maxLatencyRestarts = 3;
    int blocksSinceLatencyTest = 0;     ///< blocks with the generator on since the last test ended

    // Dropouts, as the host reports them.
    int seenDropoutCount = -1;
    int seenLatencySamples = -1;
    int dropoutGraceBlocks = 2;         ///< blocks a complete window waits for a late dropout report
    int windowGraceLeft = 0;
    int dropoutsAtPoint = 0;            ///< dropouts while measuring the point, since its last complete window
    int dropoutPointIndex = -1;
    static constexpr int maxDropoutsPerPoint = 8;

    /** Highest table index below half the sample rate (set by prepareToPlay). */
    int measurableTopIndex = 269;

    int maxRetries = 3;
    int retriesLeft = 3;
    int maxAverages = 3;
    int averageCount = 0;
    float averageLevel = 0.0f;

    /** The lowest level accepted for a reading that becomes the table's reference. */
    static constexpr double firstMeasurementFloor = 0.01;

private:
    /** Finds the sweep range again and puts the sweep at its first point, with no average begun. */
    void moveToBottomOfRange();
    /** Moves the sweep to the next point, or fades out at the top of the range. */
    void advanceSweep (int index);
    /** Starts the latency test's phases from the first, keeping its threshold and phase length. */
    void beginLatencyPhases();
    /** Ends a latency test that saw no return: falls back to a quarter second and tries again. */
    void latencyTestFoundNoReturn();
    void accumulateWindow (const juce::AudioBuffer<float>& buffer, int numSamples);
    void advanceSweepState();
    void followCurrentPoint();
    void restoreDefaultsForNonFiniteValues (juce::XmlElement& stateXml) const;
    void putParametersInRestoreOrder (juce::XmlElement& stateXml) const;

    /** The frequency table built aside on the message thread, swapped into the
        live table on a reset so that the audio thread never allocates.
    */
    juce::Array<ResponsePoint> spareTablePoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace quorlo

/** Creates the program's processor; the caller owns it. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
