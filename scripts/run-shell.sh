#!/usr/bin/env bash
# Starts the shipped shell against the real service (make run-live):
# scripts/run-shell.sh <builddir>. Without a display it starts a virtual one and says so.
set -euo pipefail

build="${1:-build}"
binary="$build/app/corvane-desktop"
if [[ ! -x "$binary" ]]; then
  echo "no shell binary at $binary; build first (make build)" >&2
  exit 1
fi

source "$(dirname "$0")/run-support.sh"
start_virtual_display

"$binary" &
shell_pid=$!
cleanup_pids+=("$shell_pid")
status=0
wait "$shell_pid" || status=$?
exit "$status"
