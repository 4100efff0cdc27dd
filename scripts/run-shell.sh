#!/usr/bin/env bash
# Starts the shell from a build directory: scripts/run-shell.sh <builddir>.
# Without a display it starts a virtual one (Xvfb, 1920x1200 at 24-bit colour) with a small
# window manager, and says so.
set -euo pipefail

build="${1:-build}"
binary="$build/app/corvane-desktop"
if [[ ! -x "$binary" ]]; then
  echo "no shell binary at $binary; build first (make build)" >&2
  exit 1
fi

cleanup_pids=()
cleanup() {
  for pid in "${cleanup_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  display_number=99
  while [[ -e "/tmp/.X11-unix/X$display_number" || -e "/tmp/.X$display_number-lock" ]]; do
    display_number=$((display_number + 1))
  done
  export DISPLAY=":$display_number"
  Xvfb "$DISPLAY" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  cleanup_pids+=("$!")
  for _ in $(seq 1 50); do
    [[ -e "/tmp/.X11-unix/X$display_number" ]] && break
    sleep 0.1
  done
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    cleanup_pids+=("$!")
  fi
  echo "No display found: started a virtual display $DISPLAY (Xvfb, 1920x1200x24)."
  echo "Take a look with: DISPLAY=$DISPLAY import -window root /tmp/corvane.png"
fi

"$binary" &
shell_pid=$!
cleanup_pids+=("$shell_pid")
status=0
wait "$shell_pid" || status=$?
exit "$status"
