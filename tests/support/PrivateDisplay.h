#pragma once

#include <string>
#include <sys/types.h>

namespace quorlo::test
{

/** An X display of one test's own (a virtual frame buffer server), so that its clicks, keys
    and screenshots meet no window of another test running at the same time.

    While it exists DISPLAY names it, for this process and the programs it starts.
*/
class PrivateDisplay
{
public:
    /** A screen of this size; with a DPI, the server reports that DPI (else its own default). */
    PrivateDisplay (int width = 1280, int height = 1024, int dpi = 0);
    ~PrivateDisplay();

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    bool isRunning() const noexcept { return pid > 0 && ! display.empty(); }
    const std::string& getName() const noexcept { return display; }

private:
    std::string display, previousDisplay;
    bool hadPreviousDisplay = false;
    pid_t pid = -1;
};

} // namespace quorlo::test
