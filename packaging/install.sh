#!/usr/bin/env bash
# Puts Velix where a Linux desktop finds it, or takes it away again:
#   packaging/install.sh install <release build dir> <destdir> <prefix>
#   packaging/install.sh uninstall <destdir> <prefix>
# The program goes to <prefix>/bin (its web process module to
# <prefix>/lib/velix/web-extensions), the launcher to share/applications, the logo
# as themed icons to share/icons/hicolor, the manual page to share/man/man1 and
# the README and licence to share/doc/velix, and the GNOME Shell extension that
# gives Velix the pointer in a GNOME Wayland session to
# share/gnome-shell/extensions (each user enables it once). The extension comes
# in two forms, one uuid: GNOME Shell 45 and later load extensions as ES
# modules (packaging/gnome-shell-45), older shells through their own imports
# (packaging/gnome-shell); the form for the shell on this machine goes in, the
# newer one when there is none. GNOME_SHELL_VERSION (a major version) overrides
# the look-up, e.g. when packaging for another release.
# <destdir> (may be empty) is prepended to every path, for packaging.
set -euo pipefail
cd "$(dirname "$0")/.."

ICON_SIZES=(16 22 24 32 48 64 128 256)
GNOME_EXTENSION=velix-pointer@velix.io
GNOME_EXTENSION_FILES=(metadata.json extension.js)

gnome_extension_forms() {
  local major=${GNOME_SHELL_VERSION:-}
  if [ -z "$major" ] && command -v gnome-shell >/dev/null; then
    major=$(gnome-shell --version 2>/dev/null | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
  fi
  if [[ $major =~ ^[0-9]+$ ]] && ((major < 45)); then
    echo packaging/gnome-shell
  else
    echo packaging/gnome-shell-45
  fi
}

usage() {
  echo "usage: $0 install <release build dir> <destdir> <prefix> | uninstall <destdir> <prefix>" >&2
  exit 2
}

check_prefix() {
  local prefix=$1
  # The launcher's Exec line and the icon cache need a plain absolute path.
  if [[ $prefix != /* || $prefix =~ [^A-Za-z0-9/._+-] ]]; then
    echo "[install] PREFIX must be an absolute path of letters, digits and / . _ + - (got '$prefix')" >&2
    exit 2
  fi
}

# Every file installed, relative to the prefix.
installed_files() {
  echo bin/velix
  echo lib/velix/web-extensions/velix-frames.so
  echo share/applications/velix.desktop
  for size in "${ICON_SIZES[@]}"; do echo "share/icons/hicolor/${size}x${size}/apps/velix.png"; done
  echo share/man/man1/velix.1.gz
  echo share/doc/velix/README.md
  echo share/doc/velix/LICENSE
  for f in "${GNOME_EXTENSION_FILES[@]}"; do echo "share/gnome-shell/extensions/$GNOME_EXTENSION/$f"; done
}

# Refreshes the desktop's caches for a live install (not for a staging root).
refresh_caches() {
  local root=$1
  if [ -z "$DESTDIR" ]; then
    if command -v gtk-update-icon-cache >/dev/null && [ -f "$root/share/icons/hicolor/index.theme" ]; then
      gtk-update-icon-cache -q -t "$root/share/icons/hicolor" || true
    fi
    if command -v update-desktop-database >/dev/null; then
      update-desktop-database -q "$root/share/applications" || true
    fi
  fi
}

action=${1:-}
case $action in
  install)
    [ $# -eq 4 ] || usage
    BUILD=$2 DESTDIR=$3 PREFIX=$4
    check_prefix "$PREFIX"
    root="$DESTDIR$PREFIX"
    for f in "$BUILD/velix" "$BUILD/web-extensions/velix-frames.so" "$BUILD/icons/hicolor/256x256/apps/velix.png"; do
      [ -f "$f" ] || { echo "[install] $f is missing: build the release first (make release)" >&2; exit 1; }
    done
    # Where PATH finds it the launcher names the program alone, as distributions do.
    case $PREFIX in
      /usr | /usr/local) exec_line=velix ;;
      *) exec_line="$PREFIX/bin/velix" ;;
    esac
    install -D -m 0755 "$BUILD/velix" "$root/bin/velix"
    # The module WebKit loads into the program's web processes.
    install -D -m 0644 "$BUILD/web-extensions/velix-frames.so" "$root/lib/velix/web-extensions/velix-frames.so"
    sed "s|@EXEC@|$exec_line|" packaging/velix.desktop.in >"$BUILD/velix.desktop"
    install -D -m 0644 "$BUILD/velix.desktop" "$root/share/applications/velix.desktop"
    for size in "${ICON_SIZES[@]}"; do
      rel="share/icons/hicolor/${size}x${size}/apps/velix.png"
      install -D -m 0644 "$BUILD/icons/hicolor/${size}x${size}/apps/velix.png" "$root/$rel"
    done
    install -d "$root/share/man/man1"
    gzip -9n <packaging/velix.1 >"$root/share/man/man1/velix.1.gz"
    chmod 0644 "$root/share/man/man1/velix.1.gz"
    install -D -m 0644 README.md "$root/share/doc/velix/README.md"
    install -D -m 0644 LICENSE "$root/share/doc/velix/LICENSE"
    forms=$(gnome_extension_forms)
    for f in "${GNOME_EXTENSION_FILES[@]}"; do
      install -D -m 0644 "$forms/$GNOME_EXTENSION/$f" \
        "$root/share/gnome-shell/extensions/$GNOME_EXTENSION/$f"
    done
    refresh_caches "$root"
    echo "[install] Velix installed under $root"
    ;;
  uninstall)
    [ $# -eq 3 ] || usage
    DESTDIR=$2 PREFIX=$3
    check_prefix "$PREFIX"
    root="$DESTDIR$PREFIX"
    while read -r rel; do
      rm -f "$root/$rel"
    done < <(installed_files)
    rmdir "$root/share/doc/velix" "$root/lib/velix/web-extensions" "$root/lib/velix" \
      "$root/share/gnome-shell/extensions/$GNOME_EXTENSION" "$root/share/gnome-shell/extensions" \
      "$root/share/gnome-shell" 2>/dev/null || true
    refresh_caches "$root"
    echo "[install] Velix removed from $root"
    ;;
  *) usage ;;
esac
