// Feeds arbitrary bytes as the settings file through the program's start and quit: the
// settings file opened through the screen, the stored processor state restored into a
// processor, the stored device set-up read by a device manager (whose only device type is
// a fake that opens nothing), then the values stored as at quit and the save, and the next
// start on the file that save wrote. A refused file must be kept aside unchanged; an
// accepted one must come back at the next start with every key and value, the program's
// own as it stored them, and nothing set aside but a copy of an accepted file that held more
// than its values, made once, at the save, with every byte.

#include "app/blankApplication.h"
#include "engine/PluginProcessor.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsScreen.h"
#include "settings/StoredSession.h"
#include "support/FakeAudioDevice.h"

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <unistd.h>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

/** What the program logs (a file set aside, say) is no finding: the fuzzer's output stays its own. */
class SilentLog : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType() : juce::AudioIODeviceType ("Fake") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override            { return { "Fake" }; }
    int getDefaultDeviceIndex (bool) const override                  { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override                 { return false; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new quorlo::test::FakeAudioDevice();
    }
};

/** Reads a stored set-up as the program's device manager does, without any hardware. */
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new FakeDeviceType());
    }
};

const juce::File& workFolder()
{
    static const auto folder = juce::File ("/dev/shm").isDirectory()
                                   ? juce::File ("/dev/shm").getChildFile ("quorlo-settings-fuzz-" + juce::String (::getpid()))
                                   : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("quorlo-settings-fuzz-" + juce::String (::getpid()));
    return folder;
}

struct RemoveWorkFolder
{
    ~RemoveWorkFolder() { folder.deleteRecursively(); }
    const juce::File folder = workFolder();
};

juce::File findSetAside (const juce::File& settingsFile)
{
    const auto found = settingsFile.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                        settingsFile.getFileName() + ".bad-*");
    return found.size() == 1 ? found.getFirst() : juce::File();
}

/** One start of the program on whatever lies at the settings file's path: the settings it
    reads, the processor state restored, the device set-up read. Returns the settings.
*/
std::unique_ptr<quorlo::SettingsFile> start (const juce::File& settingsFile, quorlo::PluginProcessor& processor,
                                             FakeDeviceManager& deviceManager)
{
    auto options = blankApplication::getStorageOptions();
    options.millisecondsBeforeSaving = -1;
    auto settings = quorlo::SettingsFile::open (settingsFile, options);

    const quorlo::StoredSession session (settings.get());
    session.restoreProcessorState (processor);
    deviceManager.initialise (1, 1, session.deviceSetup().get(), true, {}, nullptr);
    return settings;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept to the end of the process: JUCE's shut-down must not run among the static destructors.
    [[maybe_unused]] static const auto* juceForTheDeviceManager = new juce::ScopedJuceInitialiser_GUI();
    static const RemoveWorkFolder removeAtExit;
    [[maybe_unused]] static const bool silenced = [] { juce::Logger::setCurrentLogger (new SilentLog()); return true; }();

    const auto& folder = workFolder();
    folder.deleteRecursively();
    require (folder.createDirectory());

    const auto settingsFile = folder.getChildFile ("Quorlo.settings");
    require (size == 0 ? settingsFile.create().wasOk() : settingsFile.replaceWithData (data, size));

    quorlo::PluginProcessor processor;
    FakeDeviceManager deviceManager;
    auto settings = start (settingsFile, processor, deviceManager);

    // Either the file is read where it is, with the values the screen reads, or it is kept
    // aside byte for byte.
    const auto read = quorlo::SettingsScreen::read (data, size);
    const auto accepted = read.has_value();
    const auto holdsMore = accepted && quorlo::SettingsScreen::holdsMoreThanItsValues (data, size);
    const auto setAside = findSetAside (settingsFile);
    require (accepted == (setAside == juce::File()));
    require (accepted == settingsFile.existsAsFile());
    require (accepted == (settings->getOutcome() == quorlo::SettingsFile::Outcome::accepted));

    if (accepted)
    {
        require (settings->getAllProperties() == *read);
    }
    else
    {
        juce::MemoryBlock kept;
        require (setAside.loadFileAsData (kept));
        require (kept.getSize() == size && (size == 0 || std::memcmp (kept.getData(), data, size) == 0));
    }

    // Quit: the program stores every setting and saves.
    quorlo::StoredSession session (settings.get());
    session.storeWindowPosition ({ 100, 100 });
    session.storeProcessorState (processor);
    session.storeDeviceSetup (deviceManager.createStateXml().get());
    const auto saving = settings->needsToBeSaved();
    require (settings->saveIfNeeded().wasOk());
    const auto stored = settings->getAllProperties();
    settings = nullptr;
    require (settingsFile.existsAsFile());

    const auto aside = findSetAside (settingsFile);

    if (accepted)
    {
        require ((aside != juce::File()) == (holdsMore && saving));

        if (aside != juce::File())
        {
            juce::MemoryBlock kept;
            require (aside.loadFileAsData (kept));
            require (kept.getSize() == size && std::memcmp (kept.getData(), data, size) == 0);
        }
    }

    // What the program wrote holds nothing but its values.
    juce::MemoryBlock written;
    require (settingsFile.loadFileAsData (written));
    require (! quorlo::SettingsScreen::holdsMoreThanItsValues (written.getData(), written.getSize()));

    // The next start reads every key and value just written, and sets nothing aside.
    quorlo::PluginProcessor nextProcessor;
    FakeDeviceManager nextDeviceManager;
    const auto next = start (settingsFile, nextProcessor, nextDeviceManager);
    require (next->getOutcome() == quorlo::SettingsFile::Outcome::accepted);
    require (next->getAllProperties() == stored);
    require (findSetAside (settingsFile) == aside);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
