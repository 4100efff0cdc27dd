# Sourced by the run scripts. The processes a run starts in the background are listed in
# cleanup_pids and stopped when the script exits. start_virtual_display: when there is no
# display, starts a virtual one (Xvfb, 1920x1200 at 24-bit colour) with a small window
# manager, exports DISPLAY, and says how to look at the window: a screenshot command (the
# scripts start no VNC server).

cleanup_pids=()
cleanup() {
  for pid in "${cleanup_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

start_virtual_display() {
  [[ -n "${DISPLAY:-}" ]] && return 0
  local display_number=99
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
}
