#!/usr/bin/env bash
# Installs the Debian package as a user does (apt-get install ./quorlo_....deb), starts the
# installed program from its desktop entry's Exec line on an X display of its own, with a home
# of its own and no audio device, sees its window, then removes the package (apt-get remove)
# and checks that every file it installed has gone.
#   deb_install_test.sh PACKAGE.deb
# Needs root. It leaves the machine as it found it, also when a step fails: the package and
# whatever apt-get installed along with it are purged again. It skips (exit 77) rather than
# touch a Quorlo that is there already: the package in any state, or files at its paths.
set -euo pipefail

deb="$(realpath "$1")"
app_id=org.quorlo.Quorlo
desktop_file=/usr/share/applications/$app_id.desktop

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"

# One run at a time on this machine: a lock on dpkg's own folder (dpkg itself locks files in
# it, not the folder), which leaves no file behind.
exec 8< /var/lib/dpkg
flock -w 300 8 || fail "another run of this test holds its lock on /var/lib/dpkg"

package_state() { dpkg-query -W -f='${db:Status-Status}' quorlo 2> /dev/null || true; }

state=$(package_state)
[ -z "$state" ] || [ "$state" = "not-installed" ] || skip "the quorlo package is on this machine ($state)"

# The package's paths; its files must not be there yet (a Quorlo installed by hand), its
# folders may be (they belong to others too).
mapfile -t package_paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^\.\?$')
declare -A existing=()
for path in "${package_paths[@]}"; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        existing["$path"]=1
    elif [ -e "$path" ] || [ -L "$path" ]; then
        skip "$path is there already (a Quorlo installed by hand?)"
    fi
done

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"; }

# What the install adds besides the package: purged again at the end.
mapfile -t added < <(apt-get install -s "$deb" | awk '$1 == "Inst" && $2 != "quorlo" { print $2 }')

work=$(mktemp -d /tmp/quorlo-deb-test.XXXXXX)
program_pid=""
xvfb_pid=""
cleanup() {
    local rc=$?
    [ -z "$program_pid" ] || { kill -KILL "$program_pid" 2> /dev/null; wait "$program_pid" 2> /dev/null; } || true
    [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null; } || true
    local state
    state=$(package_state)
    if [ -n "$state" ] && [ "$state" != "not-installed" ]; then
        apt_get purge quorlo > "$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; rc=1; }
    fi
    local leftover=()
    for p in "${added[@]}"; do
        dpkg-query -W -f='${db:Status-Status}' "$p" 2> /dev/null | grep -qv '^not-installed$' && leftover+=("$p")
    done
    if [ ${#leftover[@]} -gt 0 ]; then
        apt_get purge "${leftover[@]}" > "$work/purge-added.log" 2>&1 || { cat "$work/purge-added.log" >&2; rc=1; }
    fi
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT

echo "=== apt-get install $deb${added:+ (and ${added[*]})}"
apt_get install "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install"; }
[ "$(package_state)" = "installed" ] || fail "quorlo is not installed after apt-get install"
mapfile -t installed < <(dpkg -L quorlo)

# --- the program, started as the desktop starts it ---------------------------------------
entry_value() { sed -n "/^\[Desktop Entry\]/,/^\[/ s/^$1=//p" "$desktop_file" | head -n 1; }
exec_line=$(entry_value Exec)
wm_class=$(entry_value StartupWMClass)
[ -n "$exec_line" ] || fail "$desktop_file has no Exec line"
read -r -a command <<< "$exec_line"
arguments=()
for a in "${command[@]}"; do
    [[ "$a" =~ ^%[a-zA-Z]$ ]] || arguments+=("$a")   # no file is passed
done

mkfifo "$work/display"
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number < "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$display_number"

# Starts the program (the arguments after --) with a home of its own, no JACK server started
# and no ALSA device (it runs without audio), and checks that it shows its window, drawn, with
# the class that ties it to its desktop entry; its picture is left in $window_picture. The
# files named before -- are made unloadable for it (/dev/null mounted over them in a mount
# namespace of its own); with $reference set, the window must look as that picture does.
reference=""
window_picture=""
shows_its_window() {
    local hidden=()
    while [ "$1" != "--" ]; do hidden+=("$1"); shift; done
    shift
    local home log
    home=$(mktemp -d "$work/home.XXXXXX")
    log="$home.log"
    local command=(env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$display" LANG=C.UTF-8
                   JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH=/dev/null "$@")
    if [ ${#hidden[@]} -gt 0 ]; then
        command=(unshare --mount sh -c 'for l in $0; do mount --bind /dev/null "$l" || exit 1; done; exec "$@"'
                 "${hidden[*]}" "${command[@]}")
    fi
    "${command[@]}" > "$log" 2>&1 &
    program_pid=$!

    program_failed() { fail "$* (program output: $(cat "$log"))"; }
    running() { [ -e "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2> /dev/null; }
    local window=""
    for _ in $(seq 600); do
        running "$program_pid" || program_failed "the program ended before it showed a window"
        window=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$program_pid" 2> /dev/null || true)
        window="${window%%$'\n'*}"
        [ -z "$window" ] || break
        sleep 0.1
    done
    [ -n "$window" ] || program_failed "no visible window of the started program within 60 s"
    [ "$(readlink "/proc/$program_pid/exe")" = /usr/bin/quorlo ] \
        || program_failed "$* started $(readlink "/proc/$program_pid/exe"), not /usr/bin/quorlo"

    DISPLAY="$display" xwininfo -id "$window" > "$home.window"
    grep -q "Map State: IsViewable" "$home.window" || fail "the window is not viewable: $(cat "$home.window")"
    local width height
    width=$(sed -n 's/^ *Width: //p' "$home.window")
    height=$(sed -n 's/^ *Height: //p' "$home.window")
    [ "$width" -ge 400 ] && [ "$height" -ge 300 ] || fail "the window is only ${width}x${height}"

    # The desktop ties the window to its entry by the window's class.
    local class
    class=$(DISPLAY="$display" xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
    [ "$class" = "$wm_class" ] || fail "the window's class is \"$class\", the desktop entry's StartupWMClass \"$wm_class\""

    # It has drawn its controls: a picture of many colours, not an empty frame, that stays as it
    # is; with a reference picture given, the same picture.
    local picture="$home.png" previous="$home.previous.png" colours=0 settled=""
    for _ in $(seq 100); do
        DISPLAY="$display" import -window "$window" "$picture" 2> /dev/null || true
        colours=$(identify -format '%k' "$picture" 2> /dev/null || echo 0)
        if [ "$colours" -ge 16 ] && [ -f "$previous" ] && compare -metric AE "$picture" "$previous" null: 2> /dev/null; then
            settled=yes
            [ -z "$reference" ] || compare -metric AE "$picture" "$reference" null: 2> /dev/null && break
        fi
        mv "$picture" "$previous"
        sleep 0.2
    done
    [ -n "$settled" ] || fail "the window does not settle on a drawn picture (last: $colours colours)"
    [ -z "$reference" ] || compare -metric AE "$picture" "$reference" null: 2> /dev/null \
        || fail "the window does not look as it does with everything installed ($colours colours)"
    window_picture="$picture"
    echo "    its window: ${width}x${height}, class $class, $colours colours"

    kill -TERM "$program_pid" 2> /dev/null || true
    wait "$program_pid" 2> /dev/null || true
    program_pid=""
}

echo "=== started by the desktop entry's Exec line: ${arguments[*]}"
shows_its_window -- "${arguments[@]}"

# What the package only recommends is not needed to start (JACK, and X11's extensions for
# shared-memory drawing, monitors and cursors, which JUCE opens itself when they are there):
# the program starts and draws with the files of each recommended package made unloadable.
hidden=()
mapfile -t recommends < <(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*//' -e 's/ //g' | grep -v '^$' || true)
for package in "${recommends[@]}"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null || true)" = installed ] || continue
    while read -r path; do
        [ -f "$path" ] && [ ! -L "$path" ] && hidden+=("$path")
    done < <(dpkg -L "$package")
done
if ! unshare --mount true 2> /dev/null; then
    echo "=== not checked here (no mount namespace for the test): a start without what the package recommends"
elif [ ${#hidden[@]} -gt 0 ]; then
    echo "=== started without the files of ${recommends[*]}"
    reference="$window_picture"
    shows_its_window "${hidden[@]}" -- /usr/bin/quorlo
fi

# --- removal -------------------------------------------------------------------------------
echo "=== apt-get remove quorlo"
apt_get remove quorlo > "$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove"; }
left=()
for path in "${installed[@]}"; do
    [ "$path" != "/." ] || continue
    [ -z "${existing[$path]:-}" ] || continue
    if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done
[ ${#left[@]} -eq 0 ] || fail "apt-get remove left ${left[*]}"
echo "=== removed: none of the ${#installed[@]} installed paths is left"
