#include "support/AudioDeviceChoice.h"

#include "app/blankApplication.h"

#include <algorithm>
#include <cstdlib>

namespace quorlo::test
{

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variable, const char* value)
    : name (variable)
{
    if (const char* before = std::getenv (variable))
        previous = before;

    ::setenv (variable, value, 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous)
        ::setenv (name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

juce::String jackDeviceSetup (int sampleRate)
{
    // JUCE names a JACK device after the client whose ports it connects to: the server's own.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");
    setup.setAttribute ("audioDeviceRate", sampleRate);
    return setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

namespace
{
const char* const alsaDeviceName = "quorlo_test_loop";
const char* const alsaDeviceDescription = "Quorlo test loop";   // JUCE lists an ALSA pcm by its description

/** Writes the ALSA configuration that holds the device; its path. */
std::string writeAlsaConfiguration (const juce::File& folder)
{
    // The plugin connects each channel to the port listed for it when the device opens; the
    // loop back is made between the device's own ports afterwards.
    const auto file = folder.getChildFile ("alsa.conf");
    file.replaceWithText (juce::String ("pcm.") + alsaDeviceName + " {\n"
                          "    type jack\n"
                          "    playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                          "    capture_ports { 0 system:capture_1 1 system:capture_2 }\n"
                          "    hint { show on description \"" + alsaDeviceDescription + "\" }\n"
                          "}\n");
    return file.getFullPathName().toStdString();
}
} // namespace

AlsaJackDevice::AlsaJackDevice (const juce::File& folder)
    : configuration ("ALSA_CONFIG_PATH", writeAlsaConfiguration (folder).c_str())
{
}

juce::String AlsaJackDevice::deviceSetup (int sampleRate) const
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", alsaDeviceDescription);
    setup.setAttribute ("audioInputDeviceName", alsaDeviceDescription);
    setup.setAttribute ("audioDeviceRate", sampleRate);
    return setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

int AlsaJackDevice::loopBack (const JackServer& server) const
{
    // The plugin's clients are named <program>.P.<pid>.<n> (playback) and <program>.C.<pid>.<n>
    // (capture), with ports out_000, out_001 ... and in_000, in_001 ...
    auto playback = server.waitForPorts ("^[^:]+\\.P\\.[0-9]+\\.[0-9]+:out_[0-9]+$");
    auto capture = server.waitForPorts ("^[^:]+\\.C\\.[0-9]+\\.[0-9]+:in_[0-9]+$");
    std::sort (playback.begin(), playback.end());
    std::sort (capture.begin(), capture.end());

    if (playback.empty() || playback.size() != capture.size())
        return 0;

    for (size_t i = 0; i < playback.size(); ++i)
        if (! server.connect (playback[i], capture[i]))
            return 0;

    return (int) playback.size();
}

bool storeDeviceSetup (const juce::File& settingsFile, const juce::String& setup)
{
    juce::PropertiesFile settings (settingsFile, blankApplication::getStorageOptions());
    settings.setValue ("audioSetup", setup);
    return settings.save();
}

} // namespace quorlo::test
