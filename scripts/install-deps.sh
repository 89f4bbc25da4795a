#!/usr/bin/env bash
# Installs what building, running and testing Velix needs on Debian 12.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config git
  clang-format clang-tidy
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  nlohmann-json3-dev libbrotli-dev brotli libgtest-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy openbox xcompmgr picom xdotool x11-utils x11-xserver-utils
  weston xwayland
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde gnome-shell sway libgtk-layer-shell-dev libwayland-dev wayland-protocols plasma-wayland-protocols
  chromium dbus dbus-x11 python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
  fonts-dejavu-core nodejs
  dpkg-dev desktop-file-utils lintian
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "[install] installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# sway refuses to run as root: the desktop tests run it as this user when
# they run as root themselves.
if [ "$(id -u)" -eq 0 ] && ! id -u velix-test >/dev/null 2>&1; then
  echo "[install] adding the user velix-test"
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin velix-test
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "[install] npm is missing; install Node.js 20 or later" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=web/node_modules/.velix-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
  echo "[install] npm ci"
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  cp web/package-lock.json "$stamp"
fi
