#pragma once

#include "app/MainWindow.h"
#include "app/ProgramLog.h"
#include "app/RepaintPacer.h"
#include "quit/QuitSignalHandler.h"
#include "settings/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: owns the per-user settings and the main window. */
class blankApplication : public juce::JUCEApplication
{
public:
    blankApplication();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** Where and how the settings file is kept. */
    static juce::PropertiesFile::Options getStorageOptions();

    quorlo::MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    /** Destroys the main window, which stores its settings, and writes the settings file. */
    void storeAndClose();

    // First made and last gone: the failures that nothing shows go to it.
    std::unique_ptr<quorlo::ProgramLog> log;
    std::unique_ptr<quorlo::MainWindow> mainWindow;

    // The two sets, the all-users one as the per-user one's fallback, kept through the file
    // guards rather than JUCE's own properties files, which read and write unscreened.
    std::unique_ptr<quorlo::SettingsFile> commonSettings, userSettings;
    std::unique_ptr<quorlo::QuitSignalHandler> quitSignals;
    std::unique_ptr<quorlo::RepaintPacer> repaintPacer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (blankApplication)
};
