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

# One run at a time on this machine.
exec 8> /run/lock/quorlo-deb-install-test.lock
flock -w 300 8 || fail "another run of this test holds /run/lock/quorlo-deb-install-test.lock"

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

# A home of its own; no JACK server started, no ALSA device: the program runs without audio.
mkdir "$work/home"
env -i HOME="$work/home" PATH=/usr/bin:/bin DISPLAY="$display" LANG=C.UTF-8 \
        JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH=/dev/null \
    "${arguments[@]}" > "$work/program.log" 2>&1 &
program_pid=$!

program_failed() { fail "$* (program output: $(cat "$work/program.log"))"; }

running() { [ -e "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2> /dev/null; }
window=""
for _ in $(seq 600); do
    running "$program_pid" || program_failed "the program ended before it showed a window"
    window=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$program_pid" 2> /dev/null || true)
    window="${window%%$'\n'*}"
    [ -z "$window" ] || break
    sleep 0.1
done
[ -n "$window" ] || program_failed "no visible window of the started program within 60 s"
[ "$(readlink "/proc/$program_pid/exe")" = /usr/bin/quorlo ] \
    || program_failed "the Exec line started $(readlink "/proc/$program_pid/exe"), not /usr/bin/quorlo"

DISPLAY="$display" xwininfo -id "$window" > "$work/window"
grep -q "Map State: IsViewable" "$work/window" || fail "the window is not viewable: $(cat "$work/window")"
width=$(sed -n 's/^ *Width: //p' "$work/window")
height=$(sed -n 's/^ *Height: //p' "$work/window")
[ "$width" -ge 400 ] && [ "$height" -ge 300 ] || fail "the window is only ${width}x${height}"

# The desktop ties the window to its entry by the window's class.
class=$(DISPLAY="$display" xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
[ "$class" = "$wm_class" ] || fail "the window's class is \"$class\", the desktop entry's StartupWMClass \"$wm_class\""

# It has drawn its controls: a picture of many colours, not an empty frame.
colours=0
for _ in $(seq 100); do
    colours=$(DISPLAY="$display" import -window "$window" png:- 2> /dev/null | identify -format '%k' - 2> /dev/null || echo 0)
    [ "$colours" -ge 16 ] && break
    sleep 0.1
done
[ "$colours" -ge 16 ] || fail "the window shows only $colours colours"
echo "=== the program's window: ${width}x${height}, class $class, $colours colours"

kill -TERM "$program_pid" 2> /dev/null || true
wait "$program_pid" 2> /dev/null || true
program_pid=""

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
