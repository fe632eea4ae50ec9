#include "app/blankApplication.h"

#include "app/DesktopScale.h"
#include "engine/ProjectInfo.h"
#include "placement/StartPlace.h"


blankApplication::blankApplication() = default;

juce::PropertiesFile::Options blankApplication::getStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quorlo";
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

const juce::String blankApplication::getApplicationName()    { return quorlo::ProjectInfo::projectName; }
const juce::String blankApplication::getApplicationVersion() { return quorlo::ProjectInfo::versionString; }
bool blankApplication::moreThanOneInstanceAllowed()          { return true; }
void blankApplication::anotherInstanceStarted (const juce::String&) {}

void blankApplication::initialise (const juce::String&)
{
    log = std::make_unique<quorlo::ProgramLog> (quorlo::ProgramLog::besideSettings (getStorageOptions().getDefaultFile()));
    juce::Logger::setCurrentLogger (log.get());

    // The system's request to end the program takes the same way out as the close button, so
    // everything is stored during shut-down; where the system ends the process without waiting
    // for that, everything is stored at once.
    quitSignals = std::make_unique<quorlo::QuitSignalHandler> ([this] { systemRequestedQuit(); },
                                                               [this] { storeAndClose(); });

    if (const auto quitHandling = quitSignals->getResult(); quitHandling.failed())
        juce::Logger::writeToLog (quitHandling.getErrorMessage());

    repaintPacer = std::make_unique<quorlo::RepaintPacer>();

    juce::Array<quorlo::PluginHolder::PluginInOuts> channels;
    channels.add ({ 1, 1 });

    auto options = getStorageOptions();
    userSettings = quorlo::SettingsFile::open (options.getDefaultFile(), options);
    options.commonToAllUsers = true;
    commonSettings = quorlo::SettingsFile::open (options.getDefaultFile(), options);
    userSettings->setFallbackPropertySet (commonSettings.get());

    // As large as the rest of the desktop, before the window is sized to fit the screen.
    quorlo::DesktopScale::apply ({ quorlo::StartPlace::smallestFittedWidth,
                                   quorlo::StartPlace::smallestFittedHeight + quorlo::StartPlace::assumedFrame().getTopAndBottom() });

    auto* settings = userSettings.get();
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                                .findColour (juce::ResizableWindow::backgroundColourId);

    mainWindow = std::make_unique<quorlo::MainWindow> (getApplicationName(), background, settings,
                                                       juce::String(), channels);
    mainWindow->setUsingNativeTitleBar (true);
    mainWindow->setVisible (true);
}

void blankApplication::shutdown()
{
    storeAndClose();
    quitSignals = nullptr;
    repaintPacer = nullptr;

    juce::Logger::setCurrentLogger (nullptr);
    log = nullptr;
}

void blankApplication::storeAndClose()
{
    mainWindow = nullptr;

    // The all-users set is written only when the per-user one was, as JUCE's application
    // properties do (nothing is ever set on it).
    // Nothing is on the screen any more to show a failure in: it goes to the log.
    if (userSettings == nullptr)
        return;

    if (userSettings->saveIfNeededOrLog().wasOk() && commonSettings != nullptr)
        commonSettings->saveIfNeededOrLog();
}

void blankApplication::systemRequestedQuit()
{
    quit();
}
