#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/PluginProcessor.h"

#include <memory>
#include <optional>

namespace quorlo
{

/** What the program keeps of a session between runs, each under its key in the settings:
    where the window was left, the audio device set-up and the processor's state. Every
    setting is restored at the start and stored at the quit through this class alone.

    The settings are not owned and may be null, in which case nothing is read or stored.
*/
class StoredSession
{
public:
    /** The keys, as the settings file holds them. */
    static constexpr const char* windowXKey = "windowX";
    static constexpr const char* windowYKey = "windowY";
    static constexpr const char* processorStateKey = "filterState";
    static constexpr const char* deviceSetupKey = "audioSetup";

    explicit StoredSession (juce::PropertySet* settingsToUse) noexcept : settings (settingsToUse) {}

    /** Where the window's client area was left: nothing on a first start, and nothing when a
        coordinate is not a stored coordinate (see parseStoredCoordinate) or is -100, which
        stands for no position.
    */
    std::optional<juce::Point<int>> windowPosition() const;
    void storeWindowPosition (juce::Point<int> position);

    /** The stored device set-up, read through the gate (see SettingsScreen::parseValue); null
        when none is stored or it cannot be used, which the failure, when given, then tells.
    */
    std::unique_ptr<juce::XmlElement> deviceSetup (juce::Result* failure = nullptr) const;

    /** Stores the set-up as one line of XML; the empty text when there is none. */
    void storeDeviceSetup (const juce::XmlElement* setup);

    /** Gives the processor the state stored, when one is stored and holds anything. Fails,
        saying why, when the stored text is damaged or the processor refuses what it holds
        (the processor then keeps the state it had).
    */
    juce::Result restoreProcessorState (PluginProcessor& processor) const;
    void storeProcessorState (juce::AudioProcessor& processor);

    /** A stored window coordinate: a decimal integer within the range of int, or nothing for
        any other text (missing, not a number, out of range).
    */
    static std::optional<int> parseStoredCoordinate (const juce::String& text);

    /** Decodes the stored processor state text (JUCE's base-64 form). Returns false for a text
        that is not in that form or whose byte count does not fit the characters that follow.
    */
    static bool decodeState (const juce::String& text, juce::MemoryBlock& destination);

private:
    juce::PropertySet* settings;

    JUCE_LEAK_DETECTOR (StoredSession)
};

} // namespace quorlo
