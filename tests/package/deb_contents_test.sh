#!/usr/bin/env bash
# Checks the Debian package as Debian's tools see it, without installing it:
#   deb_contents_test.sh PACKAGE.deb
# lintian finds no error or warning; the desktop entry and the AppStream metadata validate;
# the files a desktop needs are there (a stripped program, the icon at every size); and the
# dependencies cover every library the program loads, those it links and those it opens at
# run time.
set -euo pipefail

deb="$(realpath "$1")"
app_id=org.quorlo.Quorlo
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d /tmp/quorlo-deb-contents.XXXXXX)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
root="$work/root"

# --- Debian's checks -----------------------------------------------------------------------
# (lintian warns on stderr that it runs as root, as the tests do.)
if ! lintian --fail-on error,warning --display-level '>=pedantic' "$deb" > "$work/lintian" 2> "$work/lintian.err"; then
    cat "$work/lintian" "$work/lintian.err" >&2
    fail "lintian reports errors or warnings, or did not run"
fi
echo "lintian, what is left:"; sed 's/^/  /' "$work/lintian"

desktop_file="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate $app_id.desktop"
appstreamcli validate-tree --no-net "$root" > "$work/appstream" 2>&1 \
    || { cat "$work/appstream" >&2; fail "appstreamcli validate-tree"; }

# --- files ---------------------------------------------------------------------------------
#   path                                                       mode  what `file` says of it
files="
usr/bin/quorlo                                                 0755  ELF 64-bit .* executable, .*, stripped
usr/share/applications/$app_id.desktop                         0644  text
usr/share/metainfo/$app_id.metainfo.xml                        0644  XML
usr/share/icons/hicolor/scalable/apps/$app_id.svg              0644  SVG Scalable Vector Graphics image
usr/share/man/man1/quorlo.1.gz                                 0644  gzip compressed data, max compression
usr/share/doc/quorlo/copyright                                 0644  text
usr/share/doc/quorlo/changelog.gz                              0644  gzip compressed data, max compression
"
for size in 16 22 24 32 48 64 128 256 512; do
    files+="usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png 0644 PNG image data, $size x $size, 8-bit/color RGBA"$'\n'
done
while read -r path mode description; do
    [ -n "$path" ] || continue
    if [ ! -f "$root/$path" ]; then fail "/$path is not in the package"; continue; fi
    actual_mode=$(stat -c '%04a' "$root/$path")
    [ "$actual_mode" = "$mode" ] || fail "/$path has mode $actual_mode, not $mode"
    file -b "$root/$path" | grep -qE -- "$description" || fail "/$path is $(file -b "$root/$path"), not $description"
done <<< "$files"

# What the desktop entry names is in the package: its program and its icon.
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop_file")
program_file="$root/usr/bin/${exec_program#/usr/bin/}"
[ -n "$exec_program" ] && [ -f "$program_file" ] && [ -x "$program_file" ] || fail "the desktop entry starts $exec_program, which is not in /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop_file")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not in the package"

# --- dependencies --------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1" | tr ',|' '\n\n' | sed -e 's/ *(.*//' -e 's/^ *//' -e 's/ *$//' | grep -v '^$' || true; }
depends=$(field Depends)
recommends=$(field Recommends)
owner() { { dpkg -S "$1" 2> /dev/null || true; } | sed -n '1s/:.*//p'; }
# The package of a library where the loader finds it on this machine (dpkg may have recorded
# its path with or without /usr).
library_owner() {
    local path package
    path=$(ldconfig -p | awk -v name="$1" -v dir="/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/" \
               '$1 == name && index($NF, dir) && !found { print $NF; found = 1 }')
    [ -n "$path" ] || return 0
    package=$(owner "$path")
    [ -n "$package" ] || package=$(owner "/usr${path#/usr}")
    [ -n "$package" ] || package=$(owner "${path#/usr}")
    echo "$package"
}

# Every library the program is linked with is a dependency.
program="$root/usr/bin/quorlo"
mapfile -t linked < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
declare -A is_linked=()
for library in "${linked[@]}"; do
    is_linked["$library"]=1
    package=$(library_owner "$library")
    [ -n "$package" ] || { fail "no package on this machine holds $library"; continue; }
    grep -qxF "$package" <<< "$depends" || fail "$library ($package) is linked but not in Depends"
done

# The libraries it opens itself (JUCE opens X11's and JACK's at run time), and what of them a
# user needs: Depends (no window without it), Recommends (JACK; shared-memory drawing,
# monitors and cursors, without which it still starts and draws) or nothing.
#   name the program holds    needed as     package that provides it
opened="
libX11.so.6                 Depends       libx11-6
libXext.so.6                Recommends    libxext6
libXrandr.so.2              Recommends    libxrandr2
libXinerama.so.1            Recommends    libxinerama1
libXcursor.so.1             Recommends    libxcursor1
libjack.so.0                Recommends    libjack-jackd2-0
libjack.so                  none          -
libXss.so.1                 none          -
"
strings -a "$program" > "$work/strings"
mapfile -t named < <(grep -E '^lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)*$' "$work/strings" | sort -u)
for library in "${named[@]}"; do
    [ -z "${is_linked[$library]:-}" ] || continue
    grep -qE "^$library " <<< "$opened" || fail "the program opens $library, which the table here does not know"
done
while read -r library needed package; do
    [ -n "$library" ] || continue
    case "$needed" in
        Depends)    grep -qxF "$package" <<< "$depends" || fail "$library ($package) is not in Depends" ;;
        Recommends) grep -qxF "$package" <<< "$recommends" || fail "$library ($package) is not in Recommends" ;;
    esac
done <<< "$opened"

# JUCE finds its fonts through fontconfig's configuration file, which it reads itself.
grep -qxF /etc/fonts/fonts.conf "$work/strings" || fail "the program no longer reads /etc/fonts/fonts.conf"
grep -qxF "$(owner /etc/fonts/fonts.conf)" <<< "$depends" || fail "/etc/fonts/fonts.conf ($(owner /etc/fonts/fonts.conf)) is not in Depends"
# Help links open in the browser through xdg-open.
grep -qxF xdg-utils <<< "$recommends" || fail "xdg-utils is not in Recommends"

[ "$failures" -eq 0 ] || exit 1
echo "the package's files, desktop entry, metadata and dependencies are right"
