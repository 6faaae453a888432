#!/usr/bin/env bash
# On a Wayland desktop the launcher puts Chronomap on XWayland: weston, headless,
# with its X server, and the window must appear on that X display.
set -euo pipefail
build_dir="$1"
# Under CI a test that cannot run is a failure.
missing() { echo "$1: skipped"; if [ "${CI:-}" = true ]; then exit 1; fi; exit 77; }
for tool in weston Xwayland xdotool; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done
work="$(mktemp -d)"
weston_pid="" program_pid=""
cleanup() {
  for pid in $program_pid $weston_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; [ -f "$work/weston.log" ] && tail -n 20 "$work/weston.log"; exit 1; }

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
runtime="$work/runtime"
mkdir -m 700 "$runtime" "$work/home"

socket="chronomap-test-$$"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --xwayland --idle-time=0 \
  --socket="$socket" --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
# weston picks a free X display itself and names it in its log.
display=""
for _ in $(seq 200); do
  # Until weston has written its log there is none to read (sed fails: no stop).
  display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null || true)"
  [ -n "$display" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  [ -f "$work/weston.log" ] && tail -n 5 "$work/weston.log"
  missing "weston could not start headless with XWayland"
fi

env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$socket" DISPLAY="$display" \
  XDG_RUNTIME_DIR="$runtime" HOME="$work/home" XDG_DATA_HOME= \
  "$work/prefix/bin/chronomap-start" >"$work/chronomap.log" 2>&1 &
program_pid=$!

for _ in $(seq 450); do
  if DISPLAY="$display" xdotool search --onlyvisible --class chronomap >/dev/null 2>&1; then
    # Qt would pick X11 here on its own when no Wayland plugin is installed:
    # the program must also have been told to.
    tr '\0' '\n' <"/proc/$program_pid/environ" | grep -qx 'QT_QPA_PLATFORM=xcb;wayland' \
      || fail "chronomap was not given QT_QPA_PLATFORM=xcb;wayland"
    echo "wayland: the window is on the XWayland display $display"
    exit 0
  fi
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/chronomap.log"; fail "chronomap ended"; }
  sleep 0.1
done
cat "$work/chronomap.log"
fail "no Chronomap window on the XWayland display $display"
