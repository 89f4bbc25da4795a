#!/usr/bin/env bash
# Builds the Debian package of the release build:
#   packaging/build-deb.sh <release build dir> <output dir>
# writes <output dir>/velix_<version>_<arch>.deb and prints its path last.
# Runtime dependencies come from the libraries the program links, as
# dpkg-shlibdeps finds them on this system.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 <release build dir> <output dir>" >&2; exit 2; }
BUILD=$(realpath "$1")
OUT=$(realpath -m "$2")

version=$(sed -n 's/^project(velix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "[package] no version in CMakeLists.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
work="$BUILD/package"
root="$work/root"
rm -rf "$work"
mkdir -p "$root/DEBIAN" "$OUT"

packaging/install.sh install "$BUILD" "$root" /usr >/dev/null
strip --strip-unneeded "$root/usr/bin/velix" "$root/usr/lib/velix/web-extensions/velix-frames.so"

doc="$root/usr/share/doc/velix"
install -m 0644 packaging/copyright "$doc/copyright"
# The package's own copyright file carries the licence; a native package's
# changelog is changelog.gz.
rm -f "$doc/LICENSE"
gzip -9n <packaging/changelog >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# dpkg-shlibdeps reads the package names from a control file in ./debian.
mkdir -p "$work/src/debian"
printf 'Source: velix\n\nPackage: velix\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O -e"$root/usr/bin/velix" \
  -e"$root/usr/lib/velix/web-extensions/velix-frames.so" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "[package] dpkg-shlibdeps found no dependencies:" >&2
  cat "$work/shlibdeps.log" >&2
  exit 1
fi

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@DEPENDS@|$depends|" \
  -e "s|@INSTALLED_SIZE@|$installed_size|" packaging/control.in >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +

deb="$OUT/velix_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
