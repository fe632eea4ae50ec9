#!/usr/bin/env bash
# Makes the Debian package of the release build, build/release/quorlo_<version>_<arch>.deb,
# and prints its path:
#   package-deb.sh                   installs what it needs, builds the release and packages it
#   package-deb.sh --no-build DIR    packages the build in DIR as it is (the package tests)
# The files come from the build's install rules (packaging/linux), the package's own from
# packaging/debian; the run-time dependencies of the program are worked out from its libraries
# by dpkg-shlibdeps, those that it opens itself at run time are in packaging/debian/control.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--no-build" ]; then
    build="${2:?package-deb.sh: --no-build needs the build folder}"
else
    scripts/install-deps.sh
    scripts/build.sh release >&2
    build=build/release
fi
build="$(cd "$build" && pwd)"

version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ "$version" != "$project" ]; then
    echo "package-deb.sh: packaging/debian/changelog is at $version, the program at $project" >&2
    exit 1
fi

work="$build/deb"
root="$work/root"
rm -rf "$work"
mkdir -p "$work/debian"

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip > /dev/null

doc="$root/usr/share/doc/quorlo"
install -d "$doc"
install -m 0644 packaging/debian/copyright "$doc/copyright"
gzip -9 -n -c packaging/debian/changelog > "$doc/changelog.gz"

# Whatever the umask: folders and programs 0755, other files 0644.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/quorlo"

cp packaging/debian/control packaging/debian/changelog "$work/debian/"
install -d "$root/DEBIAN"
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/quorlo.substvars root/usr/bin/quorlo
    dpkg-gencontrol -pquorlo -Proot -Tdebian/quorlo.substvars
    cd root
    find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums
)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb="$build/quorlo_${version}_$(dpkg --print-architecture).deb"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp) \
    dpkg-deb --root-owner-group --build "$root" "$deb" > /dev/null
echo "$deb"
