#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace quorlo::test
{

/** A real window manager on the test's X display, for as long as it exists: it frames the
    program's windows, places them by their frames and moves them as a user's drag would.
    openbox announces its frames (_NET_FRAME_EXTENTS); twm does not.

    It is waited for, with a bound, until it has taken charge of the root window's children
    (it holds the root window's substructure redirection), and stopped when this goes. It
    takes charge of every window on the display, so give it a display of the test's own
    (PrivateDisplay), created before it.
*/
class RealWindowManager
{
public:
    enum class Kind { openbox, twm };

    explicit RealWindowManager (Kind kind = Kind::openbox);
    ~RealWindowManager();

    RealWindowManager (const RealWindowManager&) = delete;
    RealWindowManager& operator= (const RealWindowManager&) = delete;

    bool isRunning() const noexcept { return running; }

private:
    pid_t pid = -1;
    bool running = false;
    juce::File twmConfig;
};

} // namespace quorlo::test
