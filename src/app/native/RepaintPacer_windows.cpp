#include "app/RepaintPacer.h"

#include <algorithm>
#include <vector>

#include <windows.h>

namespace quorlo
{

/** A timer on the message thread looks at every window (every ComponentPeer: the main window,
    dialogs, menus, tooltips) and listens for the vertical blanks that JUCE hands it. A window
    that has seen none for a while has its pending repaints painted by the timer, which then
    runs at the display's refresh rate; while every window sees blanks it only looks a few
    times a second.
*/
class RepaintPacer::Native : private juce::Timer
{
public:
    explicit Native (std::function<juce::uint32()> clockToUse) : clock (std::move (clockToUse))
    {
        startTimerHz (lookRateHz);
    }

    ~Native() override
    {
        stopTimer();

        for (auto& watch : watches)
            if (watch->isOfLivePeer())
                watch->peer->removeVBlankListener (watch.get());
    }

    int getNumWindowsPaced() const noexcept  { return numPaced; }

private:
    /** Blanks come at 24 Hz at the least; a window that has seen none for this long has
        lost them (or never had them).
    */
    static constexpr juce::uint32 blanksLostAfterMs = 250;
    static constexpr int lookRateHz = 5;

    struct Watch : juce::ComponentPeer::VBlankListener
    {
        Watch (juce::ComponentPeer& p, const std::function<juce::uint32()>& c)
            : peer (&p), peerID (p.getUniqueID()), clock (c)
        {
            peer->addVBlankListener (this);
        }

        /** A peer's address may be taken again by a new one: its ID tells them apart. */
        bool isOfLivePeer() const noexcept
        {
            return juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == peerID;
        }

        bool seesBlanks (juce::uint32 now) const noexcept
        {
            return hasSeenBlank && now - lastBlankMs < blanksLostAfterMs;
        }

        // JUCE calls this on the message thread.
        void onVBlank() override
        {
            lastBlankMs = clock();
            hasSeenBlank = true;
        }

        juce::ComponentPeer* peer;
        juce::uint32 peerID;
        const std::function<juce::uint32()>& clock;
        juce::uint32 lastBlankMs = 0;
        bool hasSeenBlank = false;
    };

    void timerCallback() override
    {
        watchEveryPeer();

        const auto now = clock();
        std::vector<std::pair<juce::ComponentPeer*, juce::uint32>> unserved;

        for (auto& watch : watches)
            if (! watch->seesBlanks (now))
                unserved.emplace_back (watch->peer, watch->peerID);

        // Painting may run messages that close a window: each is checked before its turn.
        for (auto [peer, id] : unserved)
            if (juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == id)
                peer->performAnyPendingRepaintsNow();

        numPaced = (int) unserved.size();

        const auto rateHz = numPaced > 0 ? displayRateHz : lookRateHz;

        if (getTimerInterval() != 1000 / rateHz)
            startTimer (1000 / rateHz);
    }

    void watchEveryPeer()
    {
        // A peer that has gone took its listeners with it.
        watches.erase (std::remove_if (watches.begin(), watches.end(),
                                       [] (const auto& w) { return ! w->isOfLivePeer(); }),
                       watches.end());

        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            const auto known = std::any_of (watches.begin(), watches.end(),
                                            [peer] (const auto& w) { return w->peer == peer; });

            if (peer != nullptr && ! known)
                watches.push_back (std::make_unique<Watch> (*peer, clock));
        }
    }

    /** The primary display's refresh rate, 60 Hz where the system does not say. */
    static int refreshRateHz()
    {
        DEVMODEW mode {};
        mode.dmSize = sizeof (mode);

        if (EnumDisplaySettingsW (nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
            return juce::jlimit (24, 240, (int) mode.dmDisplayFrequency);

        return 60;
    }

    const std::function<juce::uint32()> clock;
    const int displayRateHz = refreshRateHz();
    std::vector<std::unique_ptr<Watch>> watches;
    int numPaced = 0;

    JUCE_DECLARE_NON_COPYABLE (Native)
};

RepaintPacer::RepaintPacer (std::function<juce::uint32()> clock)
    : native (std::make_unique<Native> (std::move (clock))) {}
RepaintPacer::~RepaintPacer() = default;

int RepaintPacer::getNumWindowsPaced() const  { return native->getNumWindowsPaced(); }

} // namespace quorlo
