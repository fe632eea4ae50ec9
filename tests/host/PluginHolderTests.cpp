/*
 * Drives PluginHolder against stored settings and devices, and checks what it reads, refuses, logs
 * and writes back. Each test builds a holder with the one-in one-out layout from oneInOneOut. Most
 * pass a juce::PropertySet whose audioSetup and filterState keys are read during construction.
 * That set is inspected again after the holder is destroyed, which is when the device set-up is
 * written back. Log checks point a ScopedProgramLog at a file in a ScratchFolder and read it once
 * construction is done. Device tests feed blocks straight into maxSizeEnforcer, between
 * audioDeviceAboutToStart and audioDeviceStopped.
 */
#include "host/PluginHolder.h"

#include "engine/PluginProcessor.h"
#include "support/AudioDeviceChoice.h"
#include "support/FakeAudioDevice.h"
#include "support/ScopedProgramLog.h"
#include "support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using quorlo::PluginHolder;

namespace
{
// A layout list with a single entry of one input and one output channel, which every holder in
// this file is given.
juce::Array<PluginHolder::PluginInOuts> oneInOneOut()
{
    juce::Array<PluginHolder::PluginInOuts> channels;
    channels.add ({ 1, 1 });
    return channels;
}
} // namespace

TEST (PluginHolderState, GarbageSettingsStartWithDefaultsAndNoDevice)
{
    const quorlo::test::NoAudioDevice noAudioDevice;

    juce::PropertySet settings;
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"nonsense\" audioOutputDeviceName=\"gone\"");
    settings.setValue ("filterState", "-1.garbage");
    settings.setValue ("windowX", "left");
    settings.setValue ("windowY", "\x01\x02");

    // Every stored value is unreadable in its own way: an unterminated set-up tag, a state that is
    // not a saved state, and window positions that are not numbers. Construction must still give a
    // processor, open no device, and leave the processor at 44100 Hz and 512 samples per block.
    PluginHolder holder (&settings, {}, oneInOneOut());
    ASSERT_NE (holder.processor, nullptr);
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (holder.processor->getSampleRate(), 44100.0);
    EXPECT_EQ (holder.processor->getBlockSize(), 512);
}

// The measurement then starts from its defaults and the default device, which the window
// cannot tell from what was stored: the log says why.
TEST (PluginHolderState, StoredSettingsThatAreNotUsedAreLoggedWithTheReason)
{
    const quorlo::test::NoAudioDevice noAudioDevice;
    quorlo::test::ScratchFolder scratch;
    const quorlo::test::ScopedProgramLog log (scratch.file ("Quorlo.log"));

    juce::PropertySet settings;
    // The 11 bytes of the text are base64-encoded, so the refusal checked below is about the
    // content, logged as not being in the form of a saved state.
    settings.setValue ("filterState", juce::MemoryBlock ("not a state", 11).toBase64Encoding());
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\"");
    PluginHolder holder (&settings, {}, oneInOneOut());

    const auto logged = log.read();
    EXPECT_TRUE (logged.contains ("  The stored audio device set-up is damaged or not one this program reads safely. "
                                  "The default device is opened instead.\n")) << logged;
    // endsWith rather than contains: the state message must be the last thing logged, after the
    // device message.
    EXPECT_TRUE (logged.endsWith ("  The stored processor state was refused: It is not in the form of a saved state. "
                                  "The measurement starts from its defaults.\n")) << logged;
}

TEST (PluginHolderState, StoresTheDeviceStateWhenDestroyed)
{
    const quorlo::test::NoAudioDevice noAudioDevice;

    {
        SCOPED_TRACE ("no explicit set-up stores the empty text");
        juce::PropertySet settings;
        { PluginHolder holder (&settings, {}, oneInOneOut()); }
        // Destroying the holder in the inner scope is what writes audioSetup. The key must exist
        // with an empty value, so the "unset" fallback must not come back.
        EXPECT_TRUE (settings.containsKey ("audioSetup"));
        EXPECT_EQ (settings.getValue ("audioSetup", "unset"), juce::String());
    }

    {
        SCOPED_TRACE ("a saved set-up that cannot be opened is kept as the chosen one");
        juce::PropertySet settings;
        const juce::String saved ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"gone\" audioInputDeviceName=\"gone\"/>");
        settings.setValue ("audioSetup", saved);
        { PluginHolder holder (&settings, {}, oneInOneOut()); }

        // The text written back must parse to the same DEVICESETUP with the unreachable device
        // name kept, on one line and without an XML declaration.
        const auto stored = juce::parseXML (settings.getValue ("audioSetup"));
        ASSERT_NE (stored, nullptr);
        EXPECT_TRUE (stored->hasTagName ("DEVICESETUP"));
        EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "gone");
        EXPECT_FALSE (settings.getValue ("audioSetup").contains ("\n"));
        EXPECT_FALSE (settings.getValue ("audioSetup").startsWith ("<?xml"));
    }

    {
        SCOPED_TRACE ("without settings nothing is read or stored");
        // With a null settings pointer the holder must still build its processor.
        PluginHolder holder (nullptr, {}, oneInOneOut());
        EXPECT_NE (holder.processor, nullptr);
    }
}

TEST (PluginHolderState, StopPlayingLetsGoOfTheProcessorOnce)
{
    const quorlo::test::NoAudioDevice noAudioDevice;
    PluginHolder holder (nullptr, {}, oneInOneOut());

    // While playing, the player holds the very processor the holder owns.
    EXPECT_EQ (holder.player.getCurrentProcessor(), holder.processor.get());
    holder.stopPlaying();
    EXPECT_EQ (holder.player.getCurrentProcessor(), nullptr);
    // A second stopPlaying must leave the processor released as well.
    holder.stopPlaying();
    EXPECT_EQ (holder.player.getCurrentProcessor(), nullptr);
}

TEST (PluginHolderState, ReadsTheStoredSetUpOnlyThroughTheGate)
{
    const quorlo::test::NoAudioDevice noAudioDevice;

    // A reference counts as one character of the name.
    const auto withNameOf = [] (int length)
    {
        // Each "&amp;" parses to one character, so the name's length in characters equals the
        // argument. The case table has 65536 accepted and 65537 refused.
        return "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + juce::String::repeatedString ("&amp;", length) + "\"/>";
    };

    struct Case
    {
        const char* name;
        juce::String setup;
        bool used;
    };

    // The loop tells accepted from refused only by whether a non-empty set-up is written back on
    // destruction. A refused set-up leaves the device manager without one, so the empty text is
    // stored.
    const Case cases[] {
        { "a name as long as a setting may be", withNameOf (65536), true },
        { "one character more", withNameOf (65537), false },
        { "nested 30000 deep", "<DEVICESETUP>" + juce::String::repeatedString ("<a>", 30000)
                                   + juce::String::repeatedString ("</a>", 30000) + "</DEVICESETUP>", false },
        { "an element after text", "<DEVICESETUP deviceType=\"JACK\">text<MIDIINPUT name=\"n\"><a/></MIDIINPUT></DEVICESETUP>", false },
        { "a self-referencing entity", "<!DOCTYPE DEVICESETUP [<!ENTITY a \"&a;\">]><DEVICESETUP deviceType=\"&a;\"/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", c.setup);

        { PluginHolder holder (&settings, {}, oneInOneOut()); }

        // A set-up the device manager was given is stored again; without one the empty text is.
        EXPECT_EQ (settings.getValue ("audioSetup").isNotEmpty(), c.used);
    }
}

TEST (PluginHolderDevice, HandsTheDropoutCountAndLatencyToTheProcessor)
{
    const quorlo::test::NoAudioDevice noAudioDevice;
    PluginHolder holder (nullptr, {}, oneInOneOut());
    auto& processor = *holder.processor;

    quorlo::test::FakeAudioDevice device;
    // One active input and one active output, matching the holder's one-in one-out layout.
    device.activeInputs.setBit (0);
    device.activeOutputs.setBit (0);
    device.inputLatency = 100;
    device.outputLatency = 28;
    // Starting the enforcer with the fake device lets each later callback take the device's xrun
    // count and latencies.
    holder.maxSizeEnforcer.audioDeviceAboutToStart (&device);

    std::vector<float> in (512, 0.0f), out (512, 0.0f);
    const float* ins[] = { in.data() };
    float* outs[] = { out.data() };
    const auto runBlock = [&] { holder.maxSizeEnforcer.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, 512, {}); };

    for (const int count : { -1, 0, 3 })
    {
        device.xruns = count;
        runBlock();
        // The count is passed on exactly as given, including -1 and 0. The latency is input plus
        // output, 100 + 28 = 128 samples, on every block.
        EXPECT_EQ (processor.deviceDropoutCount.load(), count);
        EXPECT_EQ (processor.deviceLatencySamples.load(), 128);
    }

    // Once the player has let go of the processor, nothing reaches it.
    holder.stopPlaying();
    device.xruns = 7;
    runBlock();
    // xruns was set to 7 only after stopPlaying, so the processor keeps the last count it
    // received, 3.
    EXPECT_EQ (processor.deviceDropoutCount.load(), 3);

    // Pairs the earlier audioDeviceAboutToStart call.
    holder.maxSizeEnforcer.audioDeviceStopped();
}

// A device that is there but does not start (an ALSA device whose JACK server is not running):
// the program runs on without audio and shows nothing, so the reason goes to the log.
TEST (PluginHolderDevice, ADeviceThatDoesNotStartIsLoggedWithTheReason)
{
    const quorlo::test::NoAudioDevice noAudioDevice;
    quorlo::test::ScratchFolder scratch;
    const quorlo::test::AlsaJackDevice deviceWithoutItsServer (scratch.folder);
    const quorlo::test::ScopedProgramLog log (scratch.file ("Quorlo.log"));

    PluginHolder holder (nullptr, {}, oneInOneOut());
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr);

    const auto logged = log.read();
    EXPECT_TRUE (logged.contains ("  The audio device could not be started: ")) << logged;
    // The text after "started: " must not be empty, so the log carries an actual reason and not
    // just the heading.
    EXPECT_GT (logged.fromFirstOccurrenceOf ("started: ", false, false).trim().length(), 0) << logged;
}
