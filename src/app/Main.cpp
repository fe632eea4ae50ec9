#include <juce_gui_basics/juce_gui_basics.h>

// Placeholder application: opens an empty window and quits cleanly.
class blankApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Quorlo"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override           { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Quorlo", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setSize (900, 650);
        window->setVisible (true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION (blankApplication)
