#pragma once

#include "support/JackServer.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace quorlo::test
{

/** Sets an environment variable (for this process and the programs it starts) for as long as
    it exists, then puts back what was there before.
*/
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const char* value);
    ~ScopedEnvironmentVariable();

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

/** No audio device at all, whatever the machine has: JACK clients look for a server that does
    not exist and start none, and ALSA reads an empty configuration, so it knows no device (not
    the machine's sound cards, nor its pcm of ALSA's plugin for JACK).
*/
struct NoAudioDevice
{
    ScopedEnvironmentVariable jackServer { "JACK_DEFAULT_SERVER", "quorlo-no-such-server" };
    ScopedEnvironmentVariable noServerStart { "JACK_NO_START_SERVER", "1" };
    ScopedEnvironmentVariable alsaConfiguration { "ALSA_CONFIG_PATH", "/dev/null" };
};

/** The stored device set-up (JUCE's device state XML) that opens the test's JACK server as
    JUCE's JACK device, whose ports are Quorlo:out_1 and Quorlo:in_1.
*/
juce::String jackDeviceSetup (int sampleRate = 44100);

/** An ALSA device of the test's own that opens two channels each way: a pcm of ALSA's plugin
    for JACK on the test's JACK server (JACK_DEFAULT_SERVER). While it exists ALSA_CONFIG_PATH
    names a configuration, written into the given folder, that holds this device and nothing
    else, for this process and the programs it starts.
*/
class AlsaJackDevice
{
public:
    explicit AlsaJackDevice (const juce::File& folder);

    /** The stored device set-up that opens this device as JUCE's ALSA device. */
    juce::String deviceSetup (int sampleRate = 44100) const;

    /** Connects each of the device's playback ports to its capture port of the same channel, as
        a cable from each output of an interface to its input would. Returns the number of
        channels looped back, or 0 when the device's ports did not appear in time.
    */
    int loopBack (const JackServer& server) const;

private:
    ScopedEnvironmentVariable configuration;
};

/** Stores a device set-up in a settings file, as the program stores its own at quit. */
bool storeDeviceSetup (const juce::File& settingsFile, const juce::String& setup);

} // namespace quorlo::test
