/*
 * Runs one measurement processor in a standalone audio host: it creates the processor, opens the
 * audio device and plays the processor through an AudioProcessorPlayer. The device manager calls
 * maxSizeEnforcer, which cuts each device block into chunks no longer than the device's buffer
 * size and passes them to this holder. The holder reports the device's dropouts and latency to the
 * processor, then hands the chunk to the player. The constructor must create the processor before
 * init, because init reads its channel counts and restores its state. Quitting runs
 * stopPlayingAndStoreState, then the destructor, which deletes the processor and stores the device
 * set-up.
 */
#include "host/PluginHolder.h"

#include "engine/PluginProcessor.h"

namespace quorlo
{

//==============================================================================
PluginHolder::CallbackMaxSizeEnforcer::CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerCallback)
    : inner (innerCallback)
{
}

PluginHolder::CallbackMaxSizeEnforcer::~CallbackMaxSizeEnforcer() = default;

// Negative channel counts are clamped to zero, so the pointer tables never get a negative size.
void PluginHolder::CallbackMaxSizeEnforcer::prepare (int bufferSizeSamples, int numActiveInputs, int numActiveOutputs)
{
    maximumSize = bufferSizeSamples;
    storedInputChannels.resize ((size_t) juce::jmax (0, numActiveInputs));
    storedOutputChannels.resize ((size_t) juce::jmax (0, numActiveOutputs));
}

void PluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Counting the set bits of the active-channel masks gives the tables one slot per active
    // channel.
    prepare (device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());

    // The tables are sized before the inner callback hears of the start, so they are ready for its
    // first block.
    inner.audioDeviceAboutToStart (device);
}

void PluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

void PluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                              int numInputChannels,
                                                                              float* const* outputChannelData,
                                                                              int numOutputChannels,
                                                                              int numSamples,
                                                                              const juce::AudioIODeviceCallbackContext& context)
{
    // An empty block never reaches the inner callback.
    if (numSamples <= 0)
        return;

    // Never hand on more channel pointers than this block came with.
    const auto numIns  = juce::jlimit (0, (int) storedInputChannels.size(),  inputChannelData  != nullptr ? numInputChannels  : 0);
    const auto numOuts = juce::jlimit (0, (int) storedOutputChannels.size(), outputChannelData != nullptr ? numOutputChannels : 0);

    // A device that reported no usable buffer size gets its block passed on whole.
    const auto chunkSize = maximumSize > 0 ? maximumSize : numSamples;

    // A 1000-sample block with maximumSize 512 becomes two calls, one of 512 samples and one of
    // 488, each with channel pointers moved on by position.
    for (int position = 0; position < numSamples;)
    {
        const auto length = juce::jmin (chunkSize, numSamples - position);

        // A null channel pointer stays null instead of being offset.
        for (int i = 0; i < numIns; ++i)
            storedInputChannels[(size_t) i] = inputChannelData[i] != nullptr ? inputChannelData[i] + position : nullptr;

        for (int i = 0; i < numOuts; ++i)
            storedOutputChannels[(size_t) i] = outputChannelData[i] != nullptr ? outputChannelData[i] + position : nullptr;

        // Every chunk gets the same context as the whole block.
        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns,
                                                storedOutputChannels.data(), numOuts,
                                                length, context);
        position += length;
    }
}

//==============================================================================
PluginHolder::PluginHolder (juce::PropertySet* settingsToUse,
                            const juce::String& preferredDefaultDeviceName,
                            const juce::Array<PluginInOuts>& channels)
    : session (settingsToUse),
      channelConfiguration (channels)
{
    createPlugin();

    // Audio input is asked for only if the first channel configuration, or else the processor's
    // main bus, has inputs.
    const auto inputEnabled = getNumInputChannels() > 0;
    init (inputEnabled, preferredDefaultDeviceName);
}

PluginHolder::~PluginHolder()
{
    // The processor goes first, and its player stops before that; its state is not stored here,
    // only the device set-up.
    deletePlugin();
    session.storeDeviceSetup (deviceManager.createStateXml().get());

    // The empty identifier matches the one the player was added with in init.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
}

void PluginHolder::createPlugin()
{
    // The wrapper type is set only around the construction, so the processor is built as
    // standalone and later processors are not.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    // 44100 Hz and 512 samples stand until the player prepares the processor for the running
    // device.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void PluginHolder::deletePlugin()
{
    // The player and the report both let go of the processor before it is destroyed.
    stopPlaying();
    processor = nullptr;
}

void PluginHolder::stopPlaying()
{
    {
        // The lock is held only to clear the pointer; an audio callback that finds it taken skips
        // its report.
        const juce::SpinLock::ScopedLockType lock (reportLock);
        reportTarget = nullptr;
    }

    player.setProcessor (nullptr);
}

void PluginHolder::stopPlayingAndStoreState()
{
    stopPlaying();

    // After deletePlugin there is no processor, and nothing is stored.
    if (processor != nullptr)
        session.storeProcessorState (*processor);
}

void PluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // The callbacks are registered before the device is opened, so its start reaches the enforcer
    // and the player.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, nullptr);

    // The measurement then starts from its defaults, which the window cannot tell from a
    // restored state: the log says why.
    if (const auto restored = session.restoreProcessorState (*processor); restored.failed())
        juce::Logger::writeToLog (restored.getErrorMessage() + " The measurement starts from its defaults.");
    // The player gets the processor only after its state is restored, so it never plays the
    // defaults of a restorable state.
    player.setProcessor (processor.get());

    const juce::SpinLock::ScopedLockType lock (reportLock);
    reportTarget = processor.get();
}

void PluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                           const juce::String& preferredDefaultDeviceName,
                                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    auto refused = juce::Result::ok();
    // A refused saved set-up is only logged; the device is still opened below.
    const auto savedState = session.deviceSetup (&refused);

    if (refused.failed())
        juce::Logger::writeToLog (refused.getErrorMessage() + " The default device is opened instead.");

    // Any error leaves the program running without audio until a device is chosen; the
    // window shows none, so it goes to the log.
    const auto error = deviceManager.initialise (enableAudioInput ? getNumInputChannels() : 0,
                                                 getNumOutputChannels(),
                                                 savedState.get(),
                                                 true,
                                                 preferredDefaultDeviceName,
                                                 preferredSetupOptions);

    // initialise returns an empty string on success.
    if (error.isNotEmpty())
        juce::Logger::writeToLog ("The audio device could not be started: " + error);
}

// The first configuration wins: with {{2, 2}} this returns 2 whatever the processor's bus says.
// With no configuration and no processor it returns 0.
int PluginHolder::getNumInputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration.getReference (0).numIns;

    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int PluginHolder::getNumOutputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration.getReference (0).numOuts;

    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

//==============================================================================
void PluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                     float* const* outputChannelData, int numOutputChannels,
                                                     int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    // The enforcer calls this once per chunk, so a split block reports more than once.
    reportDeviceState();
    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                             outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void PluginHolder::reportDeviceState()
{
    // Null before the first start and after a stop, so nothing is reported then.
    auto* device = runningDevice.load();

    if (device == nullptr)
        return;

    // The audio thread only tries the lock and skips this report rather than wait for the message
    // thread.
    const juce::SpinLock::ScopedTryLockType lock (reportLock);

    if (lock.isLocked() && reportTarget != nullptr)
        reportTarget->reportDeviceState (device->getXRunCount(),
                                         device->getInputLatencyInSamples() + device->getOutputLatencyInSamples());
}

void PluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Set before the player starts, so the first callback can already report.
    runningDevice = device;
    player.audioDeviceAboutToStart (device);
    // The MIDI output is attached after the player has started.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void PluginHolder::audioDeviceStopped()
{
    // Cleared first, so no report reads the device once it is stopping.
    runningDevice = nullptr;
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
}

} // namespace quorlo
