/*
 * Keeps each session setting as text under its key in a property set that may be null, in which
 * case every method reads nothing and stores nothing. Window coordinates are parsed strictly here.
 * The device set-up goes through SettingsScreen's gate before JUCE's parser sees it. The processor
 * state must carry a byte count that fits its base-64 text before it is decoded and handed to the
 * processor.
 */
#include "settings/StoredSession.h"

#include "settings/SettingsScreen.h"

#include <limits>

namespace quorlo
{

namespace
{
/** The coordinate that stands for no stored position. */
constexpr int notStored = -100;
} // namespace

std::optional<juce::Point<int>> StoredSession::windowPosition() const
{
    if (settings == nullptr)
        return std::nullopt;

    // A missing key gives the empty text, which parses to nothing and so falls back to notStored.
    const auto x = parseStoredCoordinate (settings->getValue (windowXKey)).value_or (notStored);
    const auto y = parseStoredCoordinate (settings->getValue (windowYKey)).value_or (notStored);

    if (x == notStored || y == notStored)
        return std::nullopt;

    return juce::Point<int> (x, y);
}

void StoredSession::storeWindowPosition (juce::Point<int> position)
{
    if (settings == nullptr)
        return;

    settings->setValue (windowXKey, position.x);
    settings->setValue (windowYKey, position.y);
}

std::unique_ptr<juce::XmlElement> StoredSession::deviceSetup (juce::Result* failure) const
{
    if (settings == nullptr)
        return nullptr;

    // The stored set-up is XML from outside: it reaches JUCE's parser only through the gate,
    // and the device manager only when JUCE can write it back at quit.
    const auto text = settings->getValue (deviceSetupKey);

    if (text.isEmpty())
        return nullptr;

    auto setup = SettingsScreen::parseValue (text);

    if (setup == nullptr && failure != nullptr)
        *failure = juce::Result::fail ("The stored audio device set-up is damaged or not one this program reads safely.");

    return setup;
}

void StoredSession::storeDeviceSetup (const juce::XmlElement* setup)
{
    if (settings != nullptr)
        settings->setValue (deviceSetupKey, setup != nullptr ? setup->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                             : juce::String());
}

juce::Result StoredSession::restoreProcessorState (PluginProcessor& processor) const
{
    if (settings == nullptr)
        return juce::Result::ok();

    const auto text = settings->getValue (processorStateKey);
    juce::MemoryBlock state;

    if (text.isEmpty())
        return juce::Result::ok();

    if (! decodeState (text, state))
        return juce::Result::fail ("The stored processor state is damaged: it is not in the form it is stored in.");

    // A stored state that decodes to no bytes restores nothing and is not a failure.
    if (state.getSize() == 0)
        return juce::Result::ok();

    if (const auto restored = processor.restoreState (state.getData(), (int) state.getSize()); restored.failed())
        return juce::Result::fail ("The stored processor state was refused: " + restored.getErrorMessage());

    return juce::Result::ok();
}

void StoredSession::storeProcessorState (juce::AudioProcessor& processor)
{
    if (settings == nullptr)
        return;

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    settings->setValue (processorStateKey, state.toBase64Encoding());
}

std::optional<int> StoredSession::parseStoredCoordinate (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Only a leading minus is taken: a plus sign, inner spaces or a lone "-" leave digits that
    // fail the test below.
    const auto negative = trimmed.startsWithChar ('-');
    const auto digits = negative ? trimmed.substring (1) : trimmed;

    // Ten digits at most, so the value below cannot wrap.
    if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    juce::uint64 magnitude = 0;

    for (auto p = digits.getCharPointer(); ! p.isEmpty(); ++p)
        magnitude = magnitude * 10 + (juce::uint64) (*p - '0');

    const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;

    // Worked: "-2147483648" has ten digits, magnitude 2147483648, and equals int's minimum, so it
    // is accepted; "2147483648" passes the digit test but is refused here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;

    return (int) value;
}

bool StoredSession::decodeState (const juce::String& text, juce::MemoryBlock& destination)
{
    // The text is "<byte count>.<six bits per character>". The count is checked before it is
    // used, so a damaged settings file cannot ask for a huge or negative allocation.
    const auto dot = text.indexOfChar ('.');

    // The count must have one to ten digits before the dot, so "0.ab" passes but ".ab", "-3.ab"
    // and an eleven-digit count are refused.
    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto numBytes = text.substring (0, dot).getLargeIntValue();
    const auto numDataCharacters = (juce::int64) text.length() - dot - 1;

    // Each data character carries six bits, so four characters hold at most three bytes: "3.abcd"
    // passes and "4.abcd" is refused before any decoding.
    if (numBytes > numDataCharacters * 6 / 8)
        return false;

    // The whole text, count included, goes to JUCE's decoder, and its result decides the return
    // value.
    return destination.fromBase64Encoding (text);
}

} // namespace quorlo
