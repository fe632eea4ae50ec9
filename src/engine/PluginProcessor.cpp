#include "engine/PluginProcessor.h"

#include "engine/ParameterConversions.h"
#include "engine/ParameterLayout.h"
#include "engine/ProjectInfo.h"
#include "guard/XmlGate.h"

#include <algorithm>
#include <cmath>

namespace quorlo
{

namespace
{
/** True only while parameterChanged moves the other end of the sweep range, so the
    nested notification does not couple back.
*/
bool sweepCouplingGuard = false;

constexpr double twoPi = 6.283185307179586;

/** A linear gain from decibels, 0 at or below -100 dB; 1 for a value that is not finite. */
float gainFromDecibels (float db)
{
    return std::isfinite (db) ? juce::Decibels::decibelsToGain (db, -100.0f) : 1.0f;
}

/** An output level limited to 0..1; 0 for a value that is not finite. */
float safeOutputLevel (float level)
{
    return std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
}

/** The XML text of a state block laid out as copyXmlToBinary writes it ("VC2!", the
    text's byte count, the text, a zero byte), taken as getXmlFromBinary takes it: no
    more bytes than the block holds, up to the first zero byte. Empty when the block is
    not such a state.
*/
juce::String stateText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
}

/** The normalised position of a sweep frequency, computed as the sweep parameters' range does. */
float sweepPosition (double frequency)
{
    const double logStart = std::log ((double) sweepRangeStart);
    return (float) ((std::log (frequency) - logStart) / (std::log ((double) sweepRangeEnd) - logStart));
}
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : parameters (*this, nullptr, juce::Identifier ("Quorlo"), createParameterLayout())
{
    for (auto* id : { ParameterIds::sixDbOctave, ParameterIds::fluxetLoad, ParameterIds::swipeLowFrequency,
                      ParameterIds::swipeHighFrequency, ParameterIds::outputLevel, ParameterIds::inputGain })
        parameters.addParameterListener (id, this);

    generatorOn.addListener (this);
    sweeping.addListener (this);

    currentFrequency = 40.0f;

    swipeLowFrequencyValue = parameters.getRawParameterValue (ParameterIds::swipeLowFrequency);
    swipeHighFrequencyValue = parameters.getRawParameterValue (ParameterIds::swipeHighFrequency);
    fluxetRValue = parameters.getRawParameterValue (ParameterIds::fluxetR);
    fluxetLValue = parameters.getRawParameterValue (ParameterIds::fluxetL);

    outputLevelTarget = safeOutputLevel (parameters.getRawParameterValue (ParameterIds::outputLevel)->load());
    inputGainTarget = gainFromDecibels (parameters.getRawParameterValue (ParameterIds::inputGain)->load());

    // The table is built here, on the message thread, and swapped in by the engine.
    liveTable.points.ensureStorageAllocated (fillFrequencyTable (spareTablePoints, pointsPerDecade));

    resetTableRequested = true;
}

PluginProcessor::~PluginProcessor()
{
    cancelPendingUpdate();
    generatorOn.removeListener (this);
    sweeping.removeListener (this);
}

//==============================================================================
const juce::String PluginProcessor::getName() const { return ProjectInfo::projectName; }
double PluginProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }

// createEditor() and hasEditor() live with the editor, in window/PluginEditor.cpp.

int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int) { return {}; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() flushes the latest parameter values into the tree first.
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host has no way to hear that a state was refused.
    restoreState (data, sizeInBytes);
}

juce::Result PluginProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto text = stateText (data, sizeInBytes);

    if (text.isEmpty())
        return juce::Result::fail ("It is not in the form of a saved state.");

    auto xml = XmlGate::parse (text, XmlGate::forProcessorState());

    if (xml == nullptr)
        return juce::Result::fail ("It is not XML within the bounds of a saved state.");

    if (! xml->hasTagName (parameters.state.getType()))
        return juce::Result::fail ("It is the state of something else (\"" + xml->getTagName().substring (0, 40) + "\").");

    restoreDefaultsForNonFiniteValues (*xml);
    putParametersInRestoreOrder (*xml);
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    return juce::Result::ok();
}

void PluginProcessor::restoreDefaultsForNonFiniteValues (juce::XmlElement& stateXml) const
{
    // The parameter state reads a value from every child that names a parameter, whatever its tag.
    for (auto* child : stateXml.getChildIterator())
    {
        if (! child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value");

        if (isSafeNumberText (text) && std::isfinite (text.getDoubleValue()))
            continue;

        if (auto* p = parameters.getParameter (child->getStringAttribute ("id")))
            child->setAttribute ("value", (double) p->convertFrom0to1 (p->getDefaultValue()));
    }
}

/** The parameter state takes the values in the order of the stored children, and the
    sweep-range coupling makes the result depend on that order. Restoring always goes
    by parameter ID (the order a saved state lists them in), so a state whose children
    stand in another order, or that lacks one, restores as if it were in that order:
    the first child for each parameter moves to the front in ID order, and a parameter
    without one gets a child with no value, which gives it its default at its turn.
*/
void PluginProcessor::putParametersInRestoreOrder (juce::XmlElement& stateXml) const
{
    juce::StringArray ids;

    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ids.add (ranged->paramID);

    std::sort (ids.begin(), ids.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* child = stateXml.getChildByAttribute ("id", ids[i]);

        if (child != nullptr)
        {
            stateXml.removeChildElement (child, false);
        }
        else
        {
            child = new juce::XmlElement ("PARAM");
            child->setAttribute ("id", ids[i]);
        }

        stateXml.insertChildElement (child, i);
    }
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParameterIds::sixDbOctave)
    {
        sixDbPerOctaveOn = newValue > 0.5f;
    }
    else if (parameterID == ParameterIds::fluxetLoad)
    {
        fluxetLoadOn = newValue > 0.5f;
    }
    else if (parameterID == ParameterIds::outputLevel)
    {
        outputLevelTarget = safeOutputLevel (newValue);
    }
    else if (parameterID == ParameterIds::inputGain)
    {
        inputGainTarget = gainFromDecibels (newValue);
    }
    else if (parameterID == ParameterIds::swipeLowFrequency)
    {
        firstIndexCache = -1;

        if (! sweepCouplingGuard)
        {
            const float lowestEnd = sweepPosition (1.1 * (double) newValue);
            auto* end = parameters.getParameter (ParameterIds::swipeHighFrequency);

            if (lowestEnd > end->getValue())
            {
                const juce::ScopedValueSetter<bool> guard (sweepCouplingGuard, true);
                end->setValueNotifyingHost (lowestEnd);
            }
        }
    }
    else if (parameterID == ParameterIds::swipeHighFrequency)
    {
        lastIndexCache = -1;

        if (! sweepCouplingGuard)
        {
            const float highestStart = sweepPosition ((double) newValue / 1.1);
            auto* start = parameters.getParameter (ParameterIds::swipeLowFrequency);

            if (start->getValue() > highestStart)
            {
                const juce::ScopedValueSetter<bool> guard (sweepCouplingGuard, true);
                start->setValueNotifyingHost (highestStart);
            }
        }
    }
}

void PluginProcessor::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (generatorOn))
        generatorOnFlag = (bool) value.getValue();

    if (value.refersToSameSourceAs (sweeping))
        sweepingFlag = (bool) value.getValue();
}

void PluginProcessor::turnSwitchesOff()
{
    generatorOnFlag = false;
    sweepingFlag = false;
    triggerAsyncUpdate();
}

void PluginProcessor::handleAsyncUpdate()
{
    generatorOn = false;
    sweeping = false;
}

//==============================================================================
float PluginProcessor::tableFrequency (juce::uint32 a, juce::uint32 pointsPerDecade)
{
    return (float) std::round (40.0 * std::pow (10.0, (double) a / (double) pointsPerDecade));
}

int PluginProcessor::fillFrequencyTable (juce::Array<ResponsePoint>& points, juce::uint32 pointsPerDecade)
{
    const float unmeasured = ResponseTable::notANumber();
    points.clearQuick();

    for (juce::uint32 a = 0;; ++a)
    {
        const float f = tableFrequency (a, pointsPerDecade);

        if (f > 20000.0f)
            break;

        // Ascending, so every point is appended at the end: no element moves.
        points.add ({ f, unmeasured, unmeasured });
    }

    return points.size();
}

int PluginProcessor::highestMeasurableIndex (double sampleRate, juce::uint32 pointsPerDecade)
{
    int index = -1;

    for (juce::uint32 a = 0;; ++a)
    {
        const float f = tableFrequency (a, pointsPerDecade);

        if (f > 20000.0f || ! ((double) f < sampleRate / 2.0))
            return index;

        index = (int) a;
    }
}

int PluginProcessor::windowLengthFor (float frequency, double sampleRate, int periods)
{
    const int k = frequency <= 800.0f ? 1 : (frequency <= 2000.0f ? 2 : 4);
    return (int) std::round ((double) periods * k * sampleRate / (double) frequency);
}

float PluginProcessor::fluxetLoadFactor (float frequency, float reference, float r, float l)
{
    const double rSquared = (double) (r * r);
    auto impedance = [rSquared, l] (float f)
    {
        const double reactance = twoPi * (double) f * (double) l / 1000.0;
        return std::sqrt (rSquared + reactance * reactance);
    };

    return (float) (impedance (frequency) / impedance (reference));
}

void PluginProcessor::restartSettling() noexcept
{
    settleCounter = -2 - settleBlocks;
}

int PluginProcessor::getWindowLength() const
{
    return windowLengthFor (currentFrequency.load(), preparedSampleRate, periodsPerWindow);
}

namespace
{
/** Returns the cached index, or searches for it and caches it. The value searched
    with is read again afterwards: if the range changed meanwhile the cache is
    cleared, so the change is never lost.
*/
template <typename Search>
int cachedIndex (std::atomic<int>& cache, const std::atomic<float>& bound, Search&& search)
{
    const int cached = cache.load();

    if (cached >= 0)
        return cached;

    const float value = bound.load();
    const int found = search (value);

    if (found < 0)
        return -1;

    int expected = -1;
    cache.compare_exchange_strong (expected, found);

    if (bound.load() != value)
        cache = -1;

    return found;
}
} // namespace

int PluginProcessor::getFirstIndex()
{
    return cachedIndex (firstIndexCache, *swipeLowFrequencyValue, [this] (float low)
    {
        // A range that starts at or above half the sample rate holds nothing to measure.
        const int top = juce::jmin (measurableTopIndex, liveTable.points.size() - 1);

        for (int i = 0; i <= top; ++i)
            if (liveTable.points.getReference (i).f >= low)
                return i;

        return -1;
    });
}

int PluginProcessor::getLastIndex()
{
    return cachedIndex (lastIndexCache, *swipeHighFrequencyValue, [this] (float high)
    {
        for (int i = juce::jmin (measurableTopIndex, liveTable.points.size() - 1); i >= 0; --i)
            if (liveTable.points.getReference (i).f <= high)
                return i;

        return -1;
    });
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const bool rateChanged = sampleRate != preparedSampleRate;
    preparedBlockSize = samplesPerBlock;
    preparedSampleRate = sampleRate;
    const int blockSize = juce::jmax (1, samplesPerBlock);

    tone.prepareToPlay (samplesPerBlock, sampleRate);
    turnSwitchesOff();

    windowSamples = 0;
    windowMeanSquare = 0.0;

    const auto rmsBlocks = lumetra::LevelMeterSource::rmsWindowFor (sampleRate, samplesPerBlock);
    // The meters show the one input channel measured and the one output channel played, however
    // many channels the device opened (ALSA devices open theirs in pairs): a meter split into a
    // bar per channel has no room left to draw any of them.
    const auto meteredChannels = (size_t) juce::jmin (1, getTotalNumOutputChannels());
    inputLevelSource.resize (meteredChannels, rmsBlocks);
    outputLevelSource.resize (meteredChannels, rmsBlocks);

    envelope.reset (sampleRate, 0.2);
    envelope.setCurrentAndTargetValue (0.0f);

    outputLevelSmoother.reset (sampleRate, 0.1);
    outputLevelSmoother.setTargetValue (outputLevelTarget.load());

    inputGainSmoother.reset (sampleRate, 0.1);
    inputGainSmoother.setTargetValue (inputGainTarget.load());

    latencyTestRunning = false;
    latencyTestPending = true;
    latencyPhaseBlocks = (int) std::ceil ((double) latencyPhaseSeconds * sampleRate / (double) (float) blockSize);
    latencyBasePhaseBlocks = latencyPhaseBlocks;
    latencyMeanDelay = 0.0f;
    blocksSinceLatencyTest = 0;
    toneDoesNotComeBack = false;
    toneCapped = false;

    settleBlocks = (int) std::ceil (sampleRate * 0.25 / blockSize);

    // A new device starts counting afresh: its first report is taken as it is.
    seenDropoutCount = -1;
    seenLatencySamples = -1;
    windowGraceLeft = 0;
    dropoutsAtPoint = 0;
    dropoutGraceBlocks = juce::jmax (2, (int) std::ceil (sampleRate * 0.01 / blockSize));

    // Nothing at or above half the sample rate is played: it would come back as an alias.
    measurableTopIndex = highestMeasurableIndex (sampleRate, pointsPerDecade);
    const float firstAbove = tableFrequency ((juce::uint32) (measurableTopIndex + 1), pointsPerDecade);
    highestMeasurableFrequency = measurableTopIndex >= 0 ? tableFrequency ((juce::uint32) measurableTopIndex, pointsPerDecade) : 0.0f;
    lowestUnmeasurableFrequency = firstAbove <= 20000.0f ? firstAbove : std::numeric_limits<float>::infinity();

    // A restart of the device (a port rewired, the buffer size changed) keeps the curve
    // measured so far, until a new sweep measures over it; levels read at another sample
    // rate belong to another curve, which starts afresh.
    if (rateChanged)
        resetTableRequested = true;

    rebuildTableIfRequested();

    // The swap left the previous points in the spare array (none on the first prepare):
    // fill it here so that a rebuild on the audio thread only swaps.
    if (spareTablePoints.size() != liveTable.points.size())
        fillFrequencyTable (spareTablePoints, pointsPerDecade);
}

void PluginProcessor::releaseResources()
{
    tone.releaseResources();
}

void PluginProcessor::rebuildTableIfRequested()
{
    if (! resetTableRequested.exchange (false))
        return;

    restartRequested = false;   // a reset restarts the sweep too
    restartSettling();

    // The spare array already holds the frequencies (it was the live one before, or
    // was filled on the message thread); make every point unmeasured again.
    if (spareTablePoints.isEmpty())
        fillFrequencyTable (spareTablePoints, pointsPerDecade);

    const float unmeasured = ResponseTable::notANumber();
    for (auto& p : spareTablePoints)
        p.rms = p.db = unmeasured;

    {
        const juce::SpinLock::ScopedLockType lock (liveTableLock);
        liveTable.points.swapWith (spareTablePoints);
        liveTable.lastIndex = -1;
        liveTable.firstMeasured = ResponseTable::noFirstMeasured;
        liveTable.lastMeasured = 0;
    }

    moveToBottomOfRange();
}

void PluginProcessor::restartIfRequested()
{
    if (! restartRequested.exchange (false))
        return;

    restartSettling();
    moveToBottomOfRange();
}

void PluginProcessor::moveToBottomOfRange()
{
    firstIndexCache = -1;
    lastIndexCache = -1;
    currentIndex = getFirstIndex();
    getLastIndex();
    averageCount = 0;
    averageLevel = 0.0f;
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();

    if (n <= 0)
        return;

    outputLevelSmoother.setTargetValue (safeOutputLevel (outputLevelTarget.load()));
    inputGainSmoother.setTargetValue (inputGainTarget.load());

    const bool g = generatorOnFlag.load();

    if (g != engineGeneratorOn)
    {
        engineGeneratorOn = g;
        envelope.setTargetValue (g ? 1.0f : 0.0f);
        restartSettling();
    }

    engineSweeping = sweepingFlag.load();

    rebuildTableIfRequested();
    restartIfRequested();
    takeDeviceReports();

    inputGainSmoother.applyGain (buffer, n);
    inputLevelSource.measureBlock (buffer);

    if (getTotalNumInputChannels() <= 0 || buffer.getNumChannels() <= 0)
    {
        noInputChannel = true;
    }
    else
    {
        noInputChannel = false;

        if (! engineGeneratorOn)
        {
            restartSettling();
            windowSamples = 0;
            windowMeanSquare = 0.0;
        }
        else if (latencyTestRunning)
        {
            measuredLevel = buffer.getMagnitude (0, 0, n);
        }
        else
        {
            accumulateWindow (buffer, n);
        }
    }

    if (! engineGeneratorOn)
    {
        sweepState = 0;
        averageCount = 0;
        averageLevel = 0.0f;
        toneCapped = false;

        if (envelope.isSmoothing())
            generateTone (buffer);
        else
            buffer.clear();
    }
    else
    {
        blocksSinceLatencyTest = juce::jmin (blocksSinceLatencyTest, std::numeric_limits<int>::max() - 1) + 1;
        advanceSweepState();
        followCurrentPoint();
        generateTone (buffer);
    }

    outputLevelSource.measureBlock (buffer);
}

void PluginProcessor::accumulateWindow (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int c = ++settleCounter;

    if (c <= 0)
    {
        windowSamples = 0;
        windowMeanSquare = 0.0;
        return;
    }

    const int windowLength = getWindowLength();

    if ((juce::int64) windowSamples < (juce::int64) windowLength)
    {
        const int t = juce::jmin (numSamples, windowLength - (int) windowSamples);
        const float* samples = buffer.getReadPointer (0);
        double sum = 0.0;

        for (int i = 0; i < t; ++i)
            sum += (double) samples[i] * (double) samples[i];

        const double before = (double) windowSamples;
        windowMeanSquare = (sum + before * windowMeanSquare) / (before + (double) t);
        windowSamples += (juce::uint32) t;

        // A device that counts its dropouts may report one a block or two late: the
        // window waits that long before it is judged.
        if ((juce::int64) windowSamples >= (juce::int64) windowLength)
            windowGraceLeft = seenDropoutCount >= 0 ? dropoutGraceBlocks : 0;
    }

    measuredLevel = (float) std::sqrt (windowMeanSquare);
}

void PluginProcessor::advanceSweepState()
{
    if (sweepState == 1)
    {
        if (! envelope.isSmoothing())
        {
            currentIndex = getFirstIndex();
            sweepState = 2;
            envelope.setTargetValue (1.0f);
        }
    }
    else if (sweepState == 2)
    {
        if (! envelope.isSmoothing())
        {
            sweepState = 0;
            restartSettling();
        }
    }
    else if (envelope.isSmoothing() || outputLevelSmoother.isSmoothing())
    {
        restartSettling();
    }
    else if (latencyTestRunning)
    {
        latencyTestStep();
    }
    else if ((juce::int64) windowSamples >= (juce::int64) getWindowLength())
    {
        if (windowGraceLeft > 0)
            --windowGraceLeft;
        else
            evaluateWindow();
    }
}

void PluginProcessor::followCurrentPoint()
{
    const auto& points = liveTable.points;

    // With no table point in the sweep range the tone holds its frequency until
    // the range holds one again.
    if (currentIndex.load() < 0)
        currentIndex = getFirstIndex();

    const int index = currentIndex.load();

    if (index < 0 || index >= points.size())
        return;

    const float target = points.getReference (index).f;
    const float f = currentFrequency.load();

    if (std::abs (f - target) / f > 0.01f)
    {
        currentFrequency = target;
        restartSettling();
    }

    const float now = currentFrequency.load();
    const float low = swipeLowFrequencyValue->load();
    const float high = swipeHighFrequencyValue->load();
    int taken = -1;

    if (now < low)
    {
        for (int i = index; i < points.size() && i <= measurableTopIndex; ++i)
            if (points.getReference (i).f >= low) { taken = i; break; }
    }
    else if (now > high)
    {
        for (int i = index; i >= 0; --i)
            if (points.getReference (i).f <= high) { taken = i; break; }
    }

    if (taken >= 0)
    {
        currentFrequency = points.getReference (taken).f;
        currentIndex = taken;
        restartSettling();
    }
}

//==============================================================================
void PluginProcessor::generateTone (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const float f = currentFrequency.load();
    tone.setFrequency (f);

    float a = 1.0f;

    if (! outputLevelSmoother.isSmoothing())
        a = outputLevelSmoother.getCurrentValue();

    if (! envelope.isSmoothing())
        a *= envelope.getCurrentValue();

    const bool sixDb = sixDbPerOctaveOn.load();
    const bool load = fluxetLoadOn.load();
    bool capped = false;

    if ((sixDb || load) && liveTable.hasData())
    {
        const float reference = std::fmin (liveTable.points.getReference (liveTable.firstMeasured).f, f);

        if (sixDb)
            a = (reference / f) * a;

        if (load)
        {
            const float wanted = fluxetLoadFactor (f, reference, fluxetRValue->load(), fluxetLValue->load()) * a;
            capped = wanted > 1.0f;
            a = juce::jmin (wanted, 1.0f);
        }
    }

    // Held at full scale, the tone no longer keeps the current through the Fluxet constant.
    toneCapped = capped;

    if (latencyTestRunning && latencySilentPhase)
        a = 0.0f;

    // Whatever the parameters hold, the tone never leaves full scale or turns into NaN.
    a = std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 0.0f;

    tone.setAmplitude (a);
    tone.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));

    if (outputLevelSmoother.isSmoothing())
        outputLevelSmoother.applyGain (buffer, n);

    if (envelope.isSmoothing())
        envelope.applyGain (buffer, n);
}

//==============================================================================
void PluginProcessor::evaluateWindow()
{
    restartSettling();

    const int index = currentIndex.load();
    dropoutsAtPoint = 0;

    if (index < 0 || index >= liveTable.points.size() || index > measurableTopIndex)
        return;

    const ResponsePoint point = liveTable.points.getReference (index);
    const float level = measuredLevel.load();

    // A reading that becomes the reference must be a real, audible level, or
    // every dB of the curve would be infinite.
    const bool firstMeasurement = ! liveTable.hasData();
    const bool becomesReference = firstMeasurement || index <= liveTable.firstMeasured;
    auto tooWeak = [] (float v) { return ! std::isfinite (v) || ! ((double) v >= firstMeasurementFloor); };

    if ((becomesReference && tooWeak (level)) || (firstMeasurement && inputGainSmoother.isSmoothing()))
    {
        signalTooLow = true;
        return;
    }

    signalTooLow = false;

    if (latencyTestPending)
    {
        startLatencyTest (level);
        return;
    }

    // A reading taken with the tone held at full scale is not the compensated response:
    // it stays out of the curve and the sweep moves on.
    if (toneCapped.load())
    {
        averageCount = 0;
        averageLevel = 0.0f;
        retriesLeft = maxRetries;
        advanceSweep (index);
        return;
    }

    const float deviation = liveTable.getDeviation (level, index);
    const int retries = retriesLeft;
    retriesLeft = retries - 1;

    if (retries > 0 && ! (deviation < 0.4f))
        return;

    retriesLeft = maxRetries;
    averageLevel = ((float) averageCount * averageLevel + level) / (float) (averageCount + 1);
    const float averageDeviation = liveTable.getDeviation (averageLevel, index);
    ++averageCount;

    const double tolerance = currentFrequency.load() < 300.0f ? 0.015 : (double) 0.033f;

    if (averageCount < maxAverages && ! ((double) averageDeviation < tolerance))
        return;

    const float value = averageLevel;
    averageCount = 0;
    averageLevel = 0.0f;

    if (becomesReference && tooWeak (value))
        return;

    {
        const juce::SpinLock::ScopedLockType lock (liveTableLock);
        liveTable.setPoint (index, { point.f, value, 0.0f });
        liveTable.despike (index - 2);
    }

    advanceSweep (index);
}

void PluginProcessor::advanceSweep (int index)
{
    if (! engineSweeping || index < 0)
        return;

    if (index + 1 <= getLastIndex())
    {
        currentIndex = index + 1;
    }
    else
    {
        sweepState = 1;
        envelope.setTargetValue (0.0f);
    }
}

//==============================================================================
void PluginProcessor::startLatencyTest (float threshold)
{
    latencyThreshold = threshold;
    latencyRestartsLeft = maxLatencyRestarts;
    beginLatencyPhases();
}

void PluginProcessor::beginLatencyPhases()
{
    latencyBlocksLeft = latencyPhaseBlocks;
    latencyPhasesLeft = latencyPhaseCount;
    latencyTestRunning = true;
    latencyTestPending = false;
    latencyMeanDelay = 0.0f;
    latencyOnsetCount = 0;
    latencySilentPhase = true;
    latencyWaitingForOnset = false;
}

void PluginProcessor::latencyTestStep()
{
    if (latencyWaitingForOnset && ! latencySilentPhase && measuredLevel.load() > latencyThreshold)
    {
        latencyWaitingForOnset = false;
        const int delay = latencyPhaseBlocks - latencyBlocksLeft + 1;
        latencyMeanDelay = ((float) delay + (float) latencyOnsetCount * latencyMeanDelay) / (float) (latencyOnsetCount + 1);
        ++latencyOnsetCount;
    }

    if (--latencyBlocksLeft > 0)
        return;

    // The tone still heard at the end of a silent phase has not come back within a phase:
    // what the sounding phases see first is the tail of the one before. Longer phases then.
    if (latencySilentPhase && measuredLevel.load() > latencyThreshold)
    {
        if (latencyPhaseBlocks * 2 <= latencyBasePhaseBlocks * longestLatencyPhaseFactor)
        {
            latencyPhaseBlocks *= 2;
            beginLatencyPhases();
        }
        else
        {
            latencyTestFoundNoReturn();
        }

        return;
    }

    latencyWaitingForOnset = latencySilentPhase;
    latencySilentPhase = ! latencySilentPhase;
    latencyBlocksLeft = latencyPhaseBlocks;

    if (--latencyPhasesLeft > 0)
        return;

    if (latencyOnsetCount == 0)
    {
        latencyTestFoundNoReturn();
        return;
    }

    latencyTestRunning = false;
    toneDoesNotComeBack = false;
    blocksSinceLatencyTest = 0;
    settleBlocks = (int) std::ceil (latencyMeanDelay);
    restartSettling();
}

void PluginProcessor::latencyTestFoundNoReturn()
{
    // No point is stored meanwhile: the test is due again, from its shortest phases, at the
    // next window that passes the signal check.
    latencyTestRunning = false;
    latencyTestPending = true;
    toneDoesNotComeBack = true;
    blocksSinceLatencyTest = 0;
    latencyPhaseBlocks = latencyBasePhaseBlocks;
    latencyMeanDelay = (float) (preparedSampleRate * 0.25 / (double) (float) juce::jmax (1, preparedBlockSize));
    settleBlocks = (int) std::ceil (latencyMeanDelay);
    restartSettling();
}

//==============================================================================
void PluginProcessor::reportDeviceState (int dropoutCount, int latencySamples) noexcept
{
    deviceDropoutCount.store (dropoutCount, std::memory_order_relaxed);
    deviceLatencySamples.store (latencySamples, std::memory_order_relaxed);
}

void PluginProcessor::takeDeviceReports()
{
    const int dropouts = deviceDropoutCount.load (std::memory_order_relaxed);
    const int latency = deviceLatencySamples.load (std::memory_order_relaxed);

    const bool droppedOut = dropouts >= 0 && seenDropoutCount >= 0 && dropouts != seenDropoutCount;
    const bool latencyChanged = latency >= 0 && seenLatencySamples >= 0 && latency != seenLatencySamples;
    seenDropoutCount = dropouts;
    seenLatencySamples = latency;

    if (! (droppedOut || latencyChanged))
        return;

    // The window in progress, or a complete one still waiting, is measured again; it uses no retry.
    // The device may tell of a dropout a block or two before the gap it left in the tone comes
    // back on the input: the new window waits that long on top of the round trip.
    windowSamples = 0;
    windowMeanSquare = 0.0;
    windowGraceLeft = 0;
    restartSettling();
    settleCounter -= dropoutGraceBlocks;

    if (latencyTestRunning)
    {
        // Past its restarts the test runs on: a path that drops out this often must still be measured.
        if (latencyRestartsLeft > 0 || latencyChanged)
        {
            latencyRestartsLeft = juce::jmax (0, latencyRestartsLeft - 1);
            beginLatencyPhases();
        }

        return;
    }

    // A dropout may have moved input and output apart: the round trip is measured again before
    // the next point, though not so often that the sweep makes no headway.
    if (latencyChanged || blocksSinceLatencyTest >= 3 * latencyPhaseCount * latencyPhaseBlocks)
        latencyTestPending = true;

    // A point that never gets a window free of dropouts is left unmeasured.
    const int index = currentIndex.load();

    if (! engineGeneratorOn || sweepState != 0)
        return;

    if (index != dropoutPointIndex)
    {
        dropoutPointIndex = index;
        dropoutsAtPoint = 0;
    }

    if (++dropoutsAtPoint >= maxDropoutsPerPoint)
    {
        dropoutsAtPoint = 0;
        averageCount = 0;
        averageLevel = 0.0f;
        advanceSweep (index);
    }
}

PluginProcessor::Warnings PluginProcessor::getWarnings() const noexcept
{
    Warnings w;
    w.noInputChannel = noInputChannel.load();
    w.signalTooLow = signalTooLow.load();
    w.toneDoesNotComeBack = toneDoesNotComeBack.load();
    w.toneCapped = toneCapped.load();

    if (swipeHighFrequencyValue->load() >= lowestUnmeasurableFrequency.load())
        w.sampleRateLimit = highestMeasurableFrequency.load();

    return w;
}

} // namespace quorlo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quorlo::PluginProcessor();
}
