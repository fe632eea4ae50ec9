#!/usr/bin/env bash
# The Windows installer under Wine, as a user's silent install and uninstall: it puts
# Quorlo.exe under Program Files\Quorlo, a Start-menu shortcut and an entry in the
# installed-programs list; the installed program starts; the uninstaller takes all of that
# away again and keeps the user's settings (%APPDATA%\Quorlo) and plot files, also those the
# user put into the program's folder. Run by CTest on the tests' virtual display, with their
# Wine prefix:
#   InstallerUnderWine.sh <path of Quorlo-<version>-setup.exe> <version>
set -euo pipefail

installer="$1"
version="$2"
folder="$WINEPREFIX/drive_c/Program Files/Quorlo"
program="$folder/Quorlo.exe"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorlo.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorlo'
source "$(dirname "$0")/ProgramSession.sh"
documents="$WINEPREFIX/drive_c/users/$(id -un)/Documents"

# Wine would copy the Start-menu shortcut into the desktop's own menu of this machine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

# Whatever a failed run leaves goes, so the next run starts from nothing installed.
remove_installation() {
    rm -rf "$folder" "$shortcut" "$documents/neck.quorlo"
    wine reg delete "$key" /f /reg:64 > /dev/null 2>&1 || true
}
trap 'end_session; remove_installation' EXIT

registry_value() {
    wine reg query "$key" /v "$1" /reg:64 2> /dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

install() {
    wine "$installer" /S > /dev/null 2>&1 < /dev/null || fail "the installer ended with status $?"
    [ -f "$program" ] || fail "no program at $program"
}

# The uninstaller runs from a copy of itself, so waiting for it is waiting for its work.
uninstall() {
    wine "$folder/Uninstall.exe" /S > /dev/null 2>&1 < /dev/null || fail "the uninstaller ended with status $?"
    for _ in $(seq 600); do
        [ ! -e "$folder/Uninstall.exe" ] && [ -z "$(registry_value DisplayName)" ] && return 0
        sleep 0.1
    done
    fail "the uninstaller did not finish"
}

remove_installation
rm -rf "$appdata/Quorlo"

echo "silent install"
install
[ -f "$folder/Uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"

echo "the installed-programs entry"
[ "$(registry_value DisplayName)" = Quorlo ] || fail "DisplayName is '$(registry_value DisplayName)'"
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(registry_value DisplayVersion)'"
[ -n "$(registry_value Publisher)" ] || fail "no Publisher"
[ "$(registry_value DisplayIcon)" = '"C:\Program Files\Quorlo\Quorlo.exe",0' ] \
    || fail "DisplayIcon is '$(registry_value DisplayIcon)'"
[ "$(registry_value UninstallString)" = '"C:\Program Files\Quorlo\Uninstall.exe"' ] \
    || fail "UninstallString is '$(registry_value UninstallString)'"
size_kib=$(( $(registry_value EstimatedSize) ))
files_kib=$(( ($(stat -c %s "$program") + $(stat -c %s "$folder/Uninstall.exe")) / 1024 ))
[ "$size_kib" -ge $(( files_kib - 8 )) ] && [ "$size_kib" -le $(( files_kib + 8 )) ] \
    || fail "EstimatedSize is $size_kib KiB, the files take $files_kib KiB"

echo "the installed program starts and keeps its settings"
start
close
[ -f "$appdata/Quorlo/Quorlo.settings" ] || fail "the installed program stored no settings"
mkdir -p "$documents"
echo '<plot/>' > "$documents/neck.quorlo"

echo "silent uninstall"
uninstall
[ ! -e "$folder" ] || fail "the program's folder is left: $(ls "$folder")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
[ -f "$appdata/Quorlo/Quorlo.settings" ] || fail "the uninstaller took the settings away"
[ -f "$documents/neck.quorlo" ] || fail "the uninstaller took a plot file away"

echo "a file of the user's in the program's folder stays"
install
echo '<plot/>' > "$folder/bridge.quorlo"
uninstall
[ "$(ls "$folder")" = bridge.quorlo ] || fail "the program's folder holds: $(ls "$folder")"
echo "passed"
