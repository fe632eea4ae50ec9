# Shared by the scripts that drive Quorlo.exe under Wine (sourced, not run): the program's
# settings folder, failing, and starting the program and finding its windows. The sourcing
# script sets "program" first; what the program leaves behind goes at the script's exit.

appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
pid=""
window=""

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

end_session() {
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    rm -rf "$appdata/Quorlo"
}
trap end_session EXIT

# Finds the shown window of this name (a regular expression) and prints it. Asked again until
# it answers: windows of tests running beside this one come and go while xdotool looks
# through them, which it may take for an error.
find_window() {
    local found=""
    for _ in $(seq 600); do
        found=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1) || true
        [ -n "$found" ] && break
        kill -0 "$pid" 2> /dev/null || fail "the program ended before it showed its window $1"
        sleep 0.1
    done
    [ -n "$found" ] || fail "no window named $1 appeared"
    echo "$found"
}

# Starts the program and waits for its window; sets pid and window.
start() {
    wine "$program" > /dev/null 2>&1 < /dev/null &
    pid=$!
    window=$(find_window '^Quorlo$')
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
