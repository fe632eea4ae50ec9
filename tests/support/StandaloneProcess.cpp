#include "app/blankApplication.h"

// The program's windows run in a process that JUCE knows as a stand-alone application (it
// then installs its X error handlers and the editor offers its "Audio" command). The app
// tests run the shell's windows in-process, so they register the same factory before main.
namespace
{
juce::JUCEApplicationBase* createTestApplication() { return new blankApplication(); }

[[maybe_unused]] const bool registeredAsStandalone = []
{
    juce::JUCEApplicationBase::createInstance = &createTestApplication;
    return true;
}();
} // namespace
