// X11: the window's place and frame read from the X server's window tree where the window
// manager does not announce the frame in _NET_FRAME_EXTENTS.

#include "app/WindowFrameProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorlo
{

namespace
{
/** Answers X errors instead of ending the program: the window or the window manager's frame
    may go at any moment, and a request about them then fails. Restores the handler before.
*/
struct ScopedErrorTrap
{
    explicit ScopedErrorTrap (Display* d) : display (d)
    {
        XSync (display, False);
        previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { failed() = true; return 0; });
        failed() = false;
    }

    ~ScopedErrorTrap()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    static bool& failed() { static bool f = false; return f; }

    Display* display;
    XErrorHandler previous = nullptr;
};

class X11FrameProbe : public WindowFrameProbe
{
public:
    explicit X11FrameProbe (juce::Component& w)
        : window (w), display (XOpenDisplay (nullptr))
    {
    }

    ~X11FrameProbe() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::optional<Look> look() override
    {
        auto* peer = window.getPeer();

        if (display == nullptr || peer == nullptr)
            return std::nullopt;

        const auto client = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const ScopedErrorTrap trap (display);

        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, client, &attributes) == 0)
            return std::nullopt;

        if (attributes.map_state != IsViewable)
        {
            keepPositionHint (client);
            return std::nullopt;
        }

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

        if (const auto announced = readAnnouncedFrame (client))
            frame = *announced;

        const auto scale = juce::jmax (0.01, peer->getPlatformScaleFactor());
        const auto logicalFrame = frame.multipliedBy (1.0 / scale);
        const auto known = peer->getFrameSizeIfPresent();
        const auto frameIsEmpty = frame.getTopAndBottom() == 0 && frame.getLeftAndRight() == 0;

        Look result;
        result.clientArea = juce::Desktop::getInstance().getDisplays().physicalToLogical (inner.getPosition());
        result.frame = logicalFrame;
        result.frameKnown = frameIsEmpty || (known && ((*known).getTopAndBottom() != 0 || (*known).getLeftAndRight() != 0));
        result.frameAnnounced = windowManagerAnnouncesFrames();
        return result;
    }

private:
    /** Until a window manager has placed the window: JUCE rewrites the window's size hints
        whenever it hears that the window moved, without the position it asked for, and a
        window manager that reads them then (twm) lets the user place the window by hand. The
        position asked for goes back into the hints, with the size limits JUCE wrote.
    */
    void keepPositionHint (::Window client)
    {
        XSizeHints hints {};
        long supplied = 0;

        if (XGetWMNormalHints (display, client, &hints, &supplied) == 0)
            hints.flags = 0;

        if ((hints.flags & (USPosition | PPosition)) != 0)
            return;

        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;

        if (XGetGeometry (display, client, &root, &x, &y, &w, &h, &border, &depth) == 0)
            return;

        hints.flags |= USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = (int) w;
        hints.height = (int) h;
        XSetWMNormalHints (display, client, &hints);
        XFlush (display);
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

    bool windowManagerRuns (::Window root) const
    {
        XWindowAttributes rootAttributes {};
        return XGetWindowAttributes (display, root, &rootAttributes) != 0
            && (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;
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

    juce::Component& window;
    Display* display = nullptr;
};
} // namespace

std::unique_ptr<WindowFrameProbe> WindowFrameProbe::forWindow (juce::Component& window)
{
    return std::make_unique<X11FrameProbe> (window);
}

} // namespace quorlo
