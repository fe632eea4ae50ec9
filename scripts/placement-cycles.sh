#!/usr/bin/env bash
# Starts and quits the program again and again under a window manager on a display of its
# own, the window left somewhere else on the screen each time (now and then at the top or
# left edge), and counts the starts where the window did not come back exactly where it was
# left, and the quits that stored another place than where it stood.
#   placement-cycles.sh <openbox|twm|xfwm4|icewm|fluxbox|metacity> [cycles] [busy loops]
# Quits take turns: the close button's message (WM_DELETE_WINDOW), the window manager's
# close (_NET_CLOSE_WINDOW, where it has one) and SIGTERM. Runs the release build, or the
# program that QUORLO_APP names.
set -uo pipefail
cd "$(dirname "$0")/.."

wm="${1:?window manager}"
cycles="${2:-100}"
busy="${3:-4}"
app="${QUORLO_APP:-$PWD/build/release/Quorlo}"
[ -x "$app" ] || { echo "placement-cycles: build the release configuration first" >&2; exit 2; }

work="$(mktemp -d /tmp/placement-cycles-XXXXXX)"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A small X client that asks a window to close as a window manager's close button does, or
# asks the window manager to close it, or tells where the frame around a window stands.
cat > "$work/xclose.c" << 'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
int main (int argc, char** argv)
{
    Display* d = XOpenDisplay (NULL);
    if (d == NULL || argc < 3) return 1;
    Window w = (Window) strtoul (argv[1], NULL, 0);
    if (strcmp (argv[2], "frame") == 0)
    {
        for (int depth = 0; depth < 64; ++depth)
        {
            Window root, parent, *children = NULL;
            unsigned int n = 0;
            if (! XQueryTree (d, w, &root, &parent, &children, &n)) return 1;
            if (children != NULL) XFree (children);
            if (parent == root) break;
            w = parent;
        }
        int x, y; unsigned int fw, fh, border, bits; Window root;
        XGetGeometry (d, w, &root, &x, &y, &fw, &fh, &border, &bits);
        printf ("%d %d\n", x, y);
        return 0;
    }
    XEvent e;
    memset (&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.format = 32;
    if (strcmp (argv[2], "wm") == 0)
    {
        e.xclient.message_type = XInternAtom (d, "_NET_CLOSE_WINDOW", False);
        e.xclient.data.l[1] = 2;
        XSendEvent (d, DefaultRootWindow (d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    else
    {
        e.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
        e.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
        XSendEvent (d, w, False, NoEventMask, &e);
    }
    XSync (d, False);
    XCloseDisplay (d);
    return 0;
}
EOF
cc -o "$work/xclose" "$work/xclose.c" -lX11 || exit 2

# The display, and the window manager with the system's configuration.
exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
export JACK_DEFAULT_SERVER=placement-no-such-server JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH=/dev/null
export NO_AT_BRIDGE=1   # no accessibility bus left behind by the GTK window managers

case "$wm" in
    openbox)  command=(openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml) ;;
    # (twm holds the whole server while it moves an outline of a window, which stops the drag)
    twm)      { echo OpaqueMove; cat /etc/X11/twm/system.twmrc; } > "$work/twmrc"
              command=(twm -f "$work/twmrc") ;;
    xfwm4)    command=(dbus-run-session xfwm4 --compositor=off) ;;
    icewm)    command=(icewm) ;;
    fluxbox)  command=(fluxbox) ;;
    metacity) command=(dbus-run-session metacity) ;;
    *) echo "placement-cycles: unknown window manager $wm" >&2; exit 2 ;;
esac
"${command[@]}" > "$work/wm.log" 2>&1 &
pids+=($!)
sleep 2

for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

settings="$HOME/.Quorlo/Quorlo.settings"
stored() { sed -n 's/.*name="window\([XY]\)" val="\(-\{0,1\}[0-9]*\)".*/\2/p' "$settings" 2> /dev/null | paste -sd, -; }
client() { xwininfo -id "$1" 2> /dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {if (x != "") print x "," y}'; }

# Waits until the client area stands at $2 (or anywhere, for an empty $2) and stays there.
settled()
{
    local window="$1" expected="$2" at="" previous="" same=0
    for _ in $(seq 100); do
        at="$(client "$window")"
        if [ -n "$at" ] && [ "$at" = "$previous" ] && { [ -z "$expected" ] || [ "$at" = "$expected" ]; }; then
            same=$((same + 1))
            [ "$same" -ge 8 ] && break
        else
            same=0
        fi
        previous="$at"
        sleep 0.1
    done
    echo "$at"
}

wrongStarts=0 wrongStores=0 failures=0
expected=""
for cycle in $(seq "$cycles"); do
    "$app" > "$work/app.log" 2>&1 &
    pid=$!
    window="$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Quorlo$' 2> /dev/null | head -n1)"

    if [ -z "$window" ]; then
        echo "cycle $cycle: no window"
        failures=$((failures + 1)); kill -9 "$pid" 2> /dev/null; wait "$pid" 2> /dev/null
        continue
    fi

    at="$(settled "$window" "$expected")"
    if [ -n "$expected" ] && [ "$at" != "$expected" ]; then
        echo "cycle $cycle: started at $at, left at $expected"
        wrongStarts=$((wrongStarts + 1))
    fi

    # Dragged by its title bar somewhere else, as a user does: a quarter of the time to the top
    # edge, an eighth of the time to the left edge.
    IFS=, read -r cx cy <<< "$at"
    read -r fx fy <<< "$("$work/xclose" "$window" frame)"
    gx=$((cx + 200)); gy=$(((fy + cy) / 2))
    tx=$((RANDOM % 300 + gx - fx)); ty=$((RANDOM % 280 + gy - fy))
    [ $((RANDOM % 4)) -eq 0 ] && ty=$((gy - fy))
    [ $((RANDOM % 8)) -eq 0 ] && tx=$((gx - fx))
    xdotool mousemove "$gx" "$gy" sleep 0.1 mousedown 1 sleep 0.1 mousemove "$(((gx + tx) / 2))" "$(((gy + ty) / 2))" \
            sleep 0.1 mousemove "$tx" "$ty" sleep 0.2 mouseup 1
    left="$(settled "$window" "")"
    sleep "0.$((RANDOM % 10))"

    case $((cycle % 3)) in
        0) "$work/xclose" "$window" delete ;;
        1) if [ "$wm" = twm ]; then "$work/xclose" "$window" delete; else "$work/xclose" "$window" wm; fi ;;
        2) kill -TERM "$pid" ;;
    esac

    for _ in $(seq 200); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2> /dev/null; then
        echo "cycle $cycle: did not quit"
        failures=$((failures + 1)); kill -9 "$pid"
    fi
    wait "$pid" 2> /dev/null

    expected="$(stored)"
    [ -n "${VERBOSE:-}" ] && echo "cycle $cycle: started at $at, left at $left, stored $expected"
    if [ "$expected" != "$left" ]; then
        echo "cycle $cycle: left at $left, stored $expected"
        wrongStores=$((wrongStores + 1))
    fi
done

echo "$wm: $cycles cycles, $busy busy loops: $wrongStarts wrong starts, $wrongStores wrong stores, $failures failures"
[ $((wrongStarts + wrongStores + failures)) -eq 0 ]
