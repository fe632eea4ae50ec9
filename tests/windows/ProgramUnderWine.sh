#!/usr/bin/env bash
# Quorlo.exe under Wine, as a user on Windows meets it: it starts, shows its "Quorlo" window,
# closes on Alt+F4, keeps its settings in %APPDATA%\Quorlo\Quorlo.settings and starts from them
# again. Run by CTest on the tests' virtual display, with their Wine prefix:
#   ProgramUnderWine.sh <path of Quorlo.exe>
set -euo pipefail

program="$1"
source "$(dirname "$0")/ProgramSession.sh"
settings="$appdata/Quorlo/Quorlo.settings"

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
