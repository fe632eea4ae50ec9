// The X error trap: a request about a window that has gone fails without ending the process.

#include "placement/native/XErrorTrap_x11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
int otherHandler (Display*, XErrorEvent*) { return 0; }
} // namespace

TEST (XErrorTrap, NotesTheErrorsOfItsOwnRequestsAndThenGivesTheHandlerBack)
{
    auto* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);

    const auto gone = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (x, gone);
    XSync (x, False);

    const auto before = XSetErrorHandler (otherHandler);

    {
        quorlo::XErrorTrap trap (x);
        XMapWindow (x, gone);   // its error comes back only later
        EXPECT_TRUE (trap.anyFailed());
    }

    XMapWindow (x, gone);   // before the trap: the handler before answers it

    {
        quorlo::XErrorTrap trap (x);
        XNoOp (x);
        EXPECT_FALSE (trap.anyFailed());
    }

    EXPECT_EQ (XSetErrorHandler (before), &otherHandler);
    XCloseDisplay (x);
}
