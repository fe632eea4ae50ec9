#!/usr/bin/env bash
# Quorlo.exe under Wine, as a user on Windows meets it: it starts, shows its "Quorlo" window,
# closes on Alt+F4, keeps its settings in %APPDATA%\Quorlo\Quorlo.settings and starts from them
# again. Run by CTest on the tests' virtual display, with their Wine prefix:
#   ProgramUnderWine.sh <path of Quorlo.exe>
set -euo pipefail

program="$1"
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
settings="$appdata/Quorlo/Quorlo.settings"
pid=""

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cleanup() {
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    rm -rf "$appdata/Quorlo"
}
trap cleanup EXIT

# Starts the program and waits for its window; sets pid and window.
start() {
    wine "$program" > /dev/null 2>&1 < /dev/null &
    pid=$!
    # Asked again until it answers: windows of tests running beside this one come and go
    # while xdotool looks through them, which it may take for an error.
    window=""
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^Quorlo$' 2> /dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2> /dev/null || fail "the program ended before it showed its window"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window named Quorlo appeared"
}

# Closes the window with Alt+F4 and waits for the program to end.
close() {
    xdotool windowfocus "$window"
    xdotool key --window "$window" alt+F4
    for _ in $(seq 300); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2> /dev/null && fail "the program did not end after Alt+F4"
    wait "$pid" || fail "the program ended with status $?"
    pid=""
}

value() {
    grep -o "name=\"$1\" val=\"[^\"]*\"" "$settings" | sed 's/.*val="\([^"]*\)"/\1/'
}

rm -rf "$appdata/Quorlo"

echo "first start: no settings yet"
start
close
[ -f "$settings" ] || fail "no settings at $settings after closing"
grep -q '<PROPERTIES>' "$settings" || fail "the settings are not JUCE's properties XML"
for key in windowX windowY filterState; do
    [ -n "$(value "$key")" ] || fail "the settings hold no $key"
done
echo "stored: windowX=$(value windowX) windowY=$(value windowY)"

echo "second start: from a position of our own"
sed -i 's/name="windowX" val="[^"]*"/name="windowX" val="211"/; s/name="windowY" val="[^"]*"/name="windowY" val="157"/' "$settings"
start
eval "$(xdotool getwindowgeometry --shell "$window" 2> /dev/null)"
echo "window at $X,$Y"
[ "$X" -ge 200 ] && [ "$X" -le 260 ] && [ "$Y" -ge 150 ] && [ "$Y" -le 220 ] \
    || fail "the window is at $X,$Y, not where the settings put it (211,157)"
close
[ "$(value windowX)" = 211 ] && [ "$(value windowY)" = 157 ] \
    || fail "the position read back was stored as $(value windowX),$(value windowY)"
echo "passed"
