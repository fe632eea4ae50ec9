// X11: the window asks the window manager for an exact place by the conventions every window
// manager knows: a user-specified position with static gravity in WM_NORMAL_HINTS puts the
// client area exactly there, the frame around it. Its place and frame are read from the X
// server's window tree; a later move asks for the frame's corner, by the frame last seen.

// JUCE's own connection to the X server: the requests that ask for the place must reach the
// server in order with JUCE's own, which write the same hints.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "placement/WindowFrameProbe.h"
#include "placement/native/XErrorTrap_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

namespace quorlo
{

namespace
{
::Display* juceDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

class X11FrameProbe : public WindowFrameProbe
{
public:
    explicit X11FrameProbe (juce::Component& w)
        : window (w), display (XOpenDisplay (nullptr))
    {
    }

    ~X11FrameProbe() override
    {
        placementOver();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::optional<Look> look() override
    {
        auto* peer = window.getPeer();

        if (display == nullptr || peer == nullptr)
            return std::nullopt;

        // JUCE's window puts its constrainer back whenever it is shown or moved.
        if (heldFrom == peer)
            peer->setConstrainer (nullptr);

        const auto client = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const XErrorTrap trap (display);   // the window or its frame may go at any moment

        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, client, &attributes) == 0 || attributes.map_state != IsViewable)
            return std::nullopt;

        // The client's own place on the screen, and the window manager's frame window around
        // it: its ancestor that is a child of the root window (itself where nothing frames it).
        int clientX = 0, clientY = 0;
        ::Window child = 0;

        if (XTranslateCoordinates (display, client, attributes.root, 0, 0, &clientX, &clientY, &child) == 0)
            return std::nullopt;

        const auto topLevel = topLevelAncestor (client);

        if (! topLevel)
            return std::nullopt;

        // Under a window manager (it holds the root window's substructure redirection) a window
        // not yet in a frame of its own is not placed yet: it may be shown before it is framed.
        if (*topLevel == client && (attributes.root == 0 || windowManagerRuns (attributes.root)))
            return std::nullopt;

        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;

        if (XGetGeometry (display, *topLevel, &root, &x, &y, &w, &h, &border, &depth) == 0)
            return std::nullopt;

        // The frame window's outer edges, its own border included.
        const auto outer = juce::Rectangle<int> (x, y, (int) (w + 2 * border), (int) (h + 2 * border));
        const auto inner = juce::Rectangle<int> (clientX, clientY, attributes.width, attributes.height);
        juce::BorderSize<int> frame;

        if (*topLevel != client)
            frame = { inner.getY() - outer.getY(), inner.getX() - outer.getX(),
                      outer.getBottom() - inner.getBottom(), outer.getRight() - inner.getRight() };

        // A window manager that announces its frames has framed the window only once it has
        // announced this one: until then the frame may still be on its way.
        if (const auto announced = readAnnouncedFrame (client))
            frame = *announced;
        else if (*topLevel != client && windowManagerAnnouncesFrames())
            return std::nullopt;

        // Placed: the request is over. A window manager keeps the gravity until it is told
        // another, and JUCE's own moves (a change of size, say) ask for the frame's corner.
        if (std::exchange (askedWithStaticGravity, false))
            askForGravity (*peer, NorthWestGravity);

        lastFrame = frame;
        const auto scale = juce::jmax (0.01, peer->getPlatformScaleFactor());

        Look result;
        result.clientArea = juce::Desktop::getInstance().getDisplays().physicalToLogical (inner.getPosition());
        result.clientSize = juce::Point<double> (inner.getWidth() / scale, inner.getHeight() / scale).roundToInt();
        result.frame = frame.multipliedBy (1.0 / scale);
        return result;
    }

    void aboutToShow() override
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || juceDisplay() == nullptr || heldFrom != nullptr)
            return;

        // Until the window stands where it is meant to, JUCE must not write the window's hints:
        // it writes them without the position whenever it hears that the window moved (without
        // a constrainer it does not), and a window manager that reads them before it places the
        // window then places it by rules of its own. The size limits come back with JUCE's
        // hints: until then the window may be fitted to a small screen for its frame.
        heldFrom = peer;
        heldConstrainer = peer->getConstrainer();
        peer->setConstrainer (nullptr);

        // On its first paint JUCE sends the window's bounds to the server again, asking for the
        // frame, not the client area, to go there: that paint happens now, before the window is
        // shown, so that nothing but the request below reaches the window manager after it.
        peer->performAnyPendingRepaintsNow();

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSizeHints hints {};
        askForPlace (hints, *peer, peer->getBounds().getPosition());
        XFlush (juceDisplay());
        askedWithStaticGravity = true;
    }

    void moveClientAreaTo (juce::Point<int> position) override
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || juceDisplay() == nullptr)
            return;

        // The frame's corner goes where the client area is to stand less the frame, as the
        // window manager was last seen to put it.
        askForGravity (*peer, NorthWestGravity);
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (position);
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XMoveWindow (juceDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                     physical.x - lastFrame.getLeft(), physical.y - lastFrame.getTop());
        XFlush (juceDisplay());
    }

    void resizeClientAreaTo (juce::Point<int> size) override
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || juceDisplay() == nullptr)
            return;

        // Only the size: JUCE's own request would also ask for its frame's corner to go where
        // JUCE last heard the client area was.
        const auto scale = juce::jmax (0.01, peer->getPlatformScaleFactor());
        const auto physical = (size.toDouble() * scale).roundToInt();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XResizeWindow (juceDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                       (unsigned int) juce::jmax (1, physical.x), (unsigned int) juce::jmax (1, physical.y));
        XFlush (juceDisplay());
    }

    /** From here on JUCE writes the window's hints again as it does. */
    void placementOver() override
    {
        if (heldFrom == nullptr)
            return;

        if (heldFrom == window.getPeer())
        {
            heldFrom->setConstrainer (heldConstrainer);
            juce::XWindowSystem::getInstance()->updateConstraints ((::Window) (juce::pointer_sized_uint) heldFrom->getNativeHandle());
        }

        heldFrom = nullptr;
        heldConstrainer = nullptr;
    }

private:
    /** Writes the hints that ask for the client area to stand at this position (logical
        pixels), frame around it.
    */
    static void askForPlace (XSizeHints& hints, juce::ComponentPeer& peer, juce::Point<int> position)
    {
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds().withPosition (position));

        hints.flags |= USPosition | PPosition | USSize | PSize | PWinGravity;
        hints.x = physical.getX();
        hints.y = physical.getY();
        hints.width = physical.getWidth();
        hints.height = physical.getHeight();
        hints.win_gravity = StaticGravity;
        XSetWMNormalHints (juceDisplay(), (::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &hints);
    }

    /** Keeps the window's hints, with this gravity. */
    static void askForGravity (juce::ComponentPeer& peer, int gravity)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto handle = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
        XSizeHints hints {};
        long supplied = 0;

        if (XGetWMNormalHints (juceDisplay(), handle, &hints, &supplied) == 0)
            hints.flags = 0;

        hints.flags |= PWinGravity;
        hints.win_gravity = gravity;
        XSetWMNormalHints (juceDisplay(), handle, &hints);
    }

    std::optional<::Window> topLevelAncestor (::Window w) const
    {
        // Bounded: window trees are a few levels deep.
        for (int depth = 0; depth < 64; ++depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                return std::nullopt;

            if (children != nullptr)
                XFree (children);

            if (parent == root || parent == 0)
                return w;

            w = parent;
        }

        return std::nullopt;
    }

    /** The frame in the window's _NET_FRAME_EXTENTS (left, right, top, bottom), bounded. */
    std::optional<juce::BorderSize<int>> readAnnouncedFrame (::Window client) const
    {
        const auto atom = XInternAtom (display, "_NET_FRAME_EXTENTS", True);

        if (atom == None)
            return std::nullopt;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<juce::BorderSize<int>> frame;

        if (XGetWindowProperty (display, client, atom, 0, 4, False, XA_CARDINAL,
                                &type, &format, &count, &remaining, &data) == Success
            && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr)
        {
            const auto* values = reinterpret_cast<const long*> (data);
            const auto side = [values] (int i) { return (int) juce::jlimit (0L, 10000L, values[i]); };
            frame = juce::BorderSize<int> (side (2), side (0), side (3), side (1));
        }

        if (data != nullptr)
            XFree (data);

        return frame;
    }

    /** Whether the window manager lists _NET_FRAME_EXTENTS among what it supports. */
    bool windowManagerAnnouncesFrames() const
    {
        const auto supportedAtom = XInternAtom (display, "_NET_SUPPORTED", True);
        const auto extentsAtom = XInternAtom (display, "_NET_FRAME_EXTENTS", True);

        if (supportedAtom == None || extentsAtom == None)
            return false;

        bool found = false;

        // Bounded: a window manager lists a few hundred atoms at most.
        for (long offset = 0; offset < 4096 && ! found;)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, DefaultRootWindow (display), supportedAtom, offset, 256, False, XA_ATOM,
                                    &type, &format, &count, &remaining, &data) != Success
                || type != XA_ATOM || format != 32 || data == nullptr)
            {
                if (data != nullptr)
                    XFree (data);

                break;
            }

            const auto* atoms = reinterpret_cast<const Atom*> (data);

            for (unsigned long i = 0; i < count; ++i)
                found = found || atoms[i] == extentsAtom;

            XFree (data);

            if (remaining == 0 || count == 0)
                break;

            offset += (long) count;
        }

        return found;
    }

    bool windowManagerRuns (::Window root) const
    {
        XWindowAttributes rootAttributes {};
        return XGetWindowAttributes (display, root, &rootAttributes) != 0
            && (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;
    }

    juce::Component& window;
    Display* display = nullptr;
    juce::ComponentPeer* heldFrom = nullptr;
    bool askedWithStaticGravity = false;
    juce::BorderSize<int> lastFrame;   // physical pixels
    juce::ComponentBoundsConstrainer* heldConstrainer = nullptr;
};
} // namespace

std::unique_ptr<WindowFrameProbe> WindowFrameProbe::forWindow (juce::Component& window)
{
    return std::make_unique<X11FrameProbe> (window);
}

} // namespace quorlo
