#!/usr/bin/env bash
# Starts the shell's test build against the built-in local demo of the hosted app (make run):
# scripts/run-demo.sh <builddir> [home folder]. Needs no network and no root. Without a home
# folder the demo uses a fresh one that goes with it; without a display it starts a virtual
# one and says so. Everything temporary is removed when the demo ends, also on Ctrl+C.
set -euo pipefail

build="${1:-build}"
home="${2:-}"
demo="$build/demo/corvane-demo"
shell="$build/app/corvane-desktop-test"
for program in "$demo" "$shell"; do
  if [[ ! -x "$program" ]]; then
    echo "no program at $program; build first (make build)" >&2
    exit 1
  fi
done

source "$(dirname "$0")/run-support.sh"
start_virtual_display

args=(--shell "$shell")
[[ -n "$home" ]] && args+=(--home "$home")
# In the foreground: Ctrl+C reaches the demo, which stops the shell and clears its folder.
status=0
"$demo" "${args[@]}" || status=$?
exit "$status"
