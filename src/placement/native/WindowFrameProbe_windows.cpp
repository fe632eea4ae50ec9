// Windows: JUCE itself knows a top-level window's frame, so the window's own bounds and
// frame are the truth, and JUCE's moves put the client area exactly where they are asked to.

#include "placement/WindowFrameProbe.h"

namespace quorlo
{

namespace
{
class PeerFrameProbe : public WindowFrameProbe
{
public:
    explicit PeerFrameProbe (juce::Component& w) : window (w) {}

    std::optional<Look> look() override
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || ! window.isShowing())
            return std::nullopt;

        return Look { window.getPosition(), { window.getWidth(), window.getHeight() }, peer->getFrameSize() };
    }

    void aboutToShow() override {}

    void moveClientAreaTo (juce::Point<int> position) override
    {
        window.setTopLeftPosition (position);
    }

    void resizeClientAreaTo (juce::Point<int> size) override
    {
        window.setSize (size.x, size.y);
    }

private:
    juce::Component& window;
};
} // namespace

std::unique_ptr<WindowFrameProbe> WindowFrameProbe::forWindow (juce::Component& window)
{
    return std::make_unique<PeerFrameProbe> (window);
}

} // namespace quorlo
