#!/usr/bin/env bash
# Quorlo.exe under Wine shows every change at once, though no vertical blank reaches JUCE
# there: the window's picture, read from the screen, changes within a second of a click on
# "start generator"; a resize redraws the whole window, the old part as the new; a name typed
# into the export dialog shows in it. Run by CTest on the tests' virtual display, with their
# Wine prefix:
#   RedrawsUnderWine.sh <path of Quorlo.exe>
set -euo pipefail

program="$1"
source "$(dirname "$0")/ProgramSession.sh"
work=$(mktemp -d)
trap 'end_session; rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Sets left, top, width and height to where the window's client area is on the screen.
locate() {
    local info
    info=$(xwininfo -id "$1")
    left=$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")
    top=$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")
    width=$(sed -n 's/.*Width: *//p' <<< "$info")
    height=$(sed -n 's/.*Height: *//p' <<< "$info")
}

# shot <file> <x> <y> <w> <h>: what the screen shows there (x and y from the client area's
# top left as located last).
shot() {
    import -window root -crop "$4x$5+$((left + $2))+$((top + $3))" +repage "$1"
}

same() { compare -metric AE "$1" "$2" null: 2> /dev/null; }
similar() { compare -fuzz 5% -metric AE "$1" "$2" null: 2> /dev/null; }

# waits_for <limit ms> <command...>: runs the command until it succeeds or the limit has
# passed since the call; prints the milliseconds it took.
waits_for() {
    local limit="$1" start
    shift
    start=$(now_ms)
    until "$@"; do
        [ $(( $(now_ms) - start )) -le "$limit" ] || return 1
    done
    echo $(( $(now_ms) - start ))
}

rm -rf "$appdata/Quorlo"
start
locate "$window"
echo "window at ${left},${top}, ${width}x${height}"

# Where the layout puts the generator button at the window's first size (900 x 650).
button=(152 545 150 44)

# Its first picture: the button with its text on it.
has_text() { shot "$work/button.png" "${button[@]}"; [ "$(identify -format %k "$work/button.png")" -gt 2 ]; }
waits_for 10000 has_text > /dev/null || fail "the window never showed its generator button"

echo "click on start generator"
shot "$work/before.png" 0 0 "$width" "$height"
xdotool mousemove --window "$window" $(( button[0] + button[2] / 2 )) $(( button[1] + button[3] / 2 )) click 1
changed() { shot "$work/after.png" 0 0 "$width" "$height"; ! same "$work/before.png" "$work/after.png"; }
took=$(waits_for 1000 changed) || fail "the window's picture did not change within a second of the click"
echo "the picture changed after ${took} ms"
# Its text changes ("stop generator"), more than the shade that the mouse over it gives.
text_changed() { shot "$work/button-on.png" "${button[@]}"; ! similar "$work/button.png" "$work/button-on.png"; }
waits_for 1000 text_changed > /dev/null || fail "the generator button did not change its text within a second"

echo "resize to 1100 x 850"
xdotool windowsize "$window" 1100 850
# The row of buttons keeps its place from the bottom edge: the button is 200 lower now (give
# or take the rounding of the layout), and where it was, the plot shows. The mouse is no
# longer over the button, whose colour is a shade lighter under it.
moved_whole() {
    locate "$window"
    [ "$height" -eq 850 ] || return 1
    shot "$work/band.png" $(( button[0] - 10 )) $(( button[1] + 190 )) $(( button[2] + 20 )) $(( button[3] + 20 ))
    shot "$work/button-old.png" "${button[@]}"
    compare -fuzz 5% -metric AE -subimage-search "$work/band.png" "$work/button-on.png" null: 2>&1 | grep -q '^0 @' \
        && ! same "$work/button-on.png" "$work/button-old.png"
}
took=$(waits_for 2000 moved_whole) || fail "after the resize the window shows its old picture in part"
echo "the whole window was redrawn after ${took} ms"

echo "type a name into the export dialog"
xdotool windowfocus --sync "$window"
xdotool key ctrl+e
dialog=$(find_window '^CSV Export$')
locate "$dialog"
# The name box runs along the dialog's bottom, above its buttons.
box=(40 $(( height - 80 )) $(( width - 80 )) 30)
shot "$work/box-empty.png" "${box[@]}"
xdotool type --delay 20 "pickup-test"
typed() { shot "$work/box-typed.png" "${box[@]}"; ! same "$work/box-empty.png" "$work/box-typed.png"; }
took=$(waits_for 1000 typed) || fail "the typed name did not show in the dialog within a second"
echo "the name showed after ${took} ms"

xdotool key Escape
echo "passed"
