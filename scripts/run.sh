#!/usr/bin/env bash
# Starts Velix. Without a display it first starts a virtual X server with a
# window manager and a compositor, so the program really runs.
set -euo pipefail
BIN=${1:-build/velix}
if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  echo "[run] no DISPLAY: starting a virtual X server on $DISPLAY (Xvfb 1920x1080) with openbox and xcompmgr"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  pids=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  xcompmgr >/dev/null 2>&1 &
  pids+=($!)
  trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
  echo "[run] watch it with: DISPLAY=$DISPLAY xwd -root | convert xwd:- screen.png (or a VNC server on that display)"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec_prefix=(dbus-run-session --)
else
  exec_prefix=()
fi
echo "[run] starting $BIN (trace log: ${TMPDIR:-/tmp}/velix-trace.log)"
"${exec_prefix[@]}" "$BIN"
