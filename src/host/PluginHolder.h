#pragma once

#include "settings/StoredSession.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <vector>

namespace quorlo
{

class PluginProcessor;

/** Owns the measurement processor, the audio device manager and the processor player,
    and keeps the device set-up and the processor state in the per-user settings (see
    StoredSession): it restores both at the start and stores both at the quit.
*/
class PluginHolder : public juce::AudioIODeviceCallback
{
public:
    /** One supported channel configuration. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /** Passes device blocks to an inner callback in chunks no longer than the buffer size
        the device reported when it started.
    */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerCallback);
        ~CallbackMaxSizeEnforcer() override;

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        /** Sizes the pointer tables for a device start; called from audioDeviceAboutToStart. */
        void prepare (int bufferSizeSamples, int numActiveInputs, int numActiveOutputs);

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackMaxSizeEnforcer)
    };

    /** Creates the processor, opens the audio device from the saved set-up (or the default
        one), restores the processor state and starts playing it. The settings are not owned
        and may be null, in which case nothing is read or stored.
    */
    PluginHolder (juce::PropertySet* settingsToUse,
                  const juce::String& preferredDefaultDeviceName,
                  const juce::Array<PluginInOuts>& channels);
    ~PluginHolder() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    /** Takes the processor away from the player; the player releases it if it was prepared. */
    void stopPlaying();

    /** Stops playing, then stores the processor's state, read from a processor that nothing
        plays any more; done at the quit while the editor is still there.
    */
    void stopPlayingAndStoreState();

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadAudioDeviceState (bool enableAudioInput,
                                 const juce::String& preferredDefaultDeviceName,
                                 const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    /** The settings the holder restores from and stores to, and the window's position with them. */
    StoredSession session;
    std::unique_ptr<PluginProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

private:
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    /** Hands the running device's dropout count and latency to the processor being played. */
    void reportDeviceState();

    /** The device between its start and its stop; the audio thread reads it in each callback. */
    std::atomic<juce::AudioIODevice*> runningDevice { nullptr };

    /** The processor that hears of the device, set while the player has it. The message thread
        holds the lock only to change the pointer; the audio thread only tries it, never waits.
    */
    juce::SpinLock reportLock;
    PluginProcessor* reportTarget = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHolder)
};

} // namespace quorlo
