#!/usr/bin/env bash
# Builds the Debian package, installs it with apt, starts Chronomap from its
# desktop entry under a private Xvfb, fires the zone-data trigger, purges the
# package and checks that nothing of it is left but the user's own folder.
set -euo pipefail
source_dir="$1"
# It changes the machine's packages: only script/test asks for that.
if [ "${CHRONOMAP_TEST_PACKAGE:-}" != 1 ]; then
  echo "installs a package on this machine; script/test runs it (CHRONOMAP_TEST_PACKAGE=1): skipped"
  exit 77
fi
# Under CI a test that cannot run is a failure.
missing() { echo "$1: skipped"; if [ "${CI:-}" = true ]; then exit 1; fi; exit 77; }
if [ "$(id -u)" -ne 0 ]; then missing "needs root to install a package"; fi
for tool in apt-get dpkg Xvfb xdotool flock; do
  command -v "$tool" >/dev/null || missing "$tool is missing"
done

# One install at a time on this machine, whichever checkout runs the test.
exec 8>/run/lock/chronomap-package-test
flock 8
if dpkg-query -W -f='${Status}' chronomap 2>/dev/null | grep -q installed; then
  echo "chronomap is installed on this system already; the test leaves it alone: skipped"
  exit 77
fi

work="$(mktemp -d)"
xvfb_pid="" program_pid=""
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300)
cleanup() {
  for pid in $program_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if dpkg-query -W -f='${Status}' chronomap 2>/dev/null | grep -q installed; then
    "${apt[@]}" purge chronomap >/dev/null 2>&1 || echo "cleanup: could not purge chronomap" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; exit 1; }

JOBS="${JOBS:-4}" "$source_dir/script/package" "$work/out"
deb="$(ls "$work"/out/chronomap_*.deb)"
(cd "$work/out" && "${apt[@]}" --no-install-recommends install "./$(basename "$deb")" >/dev/null)
dpkg -L chronomap > "$work/files"

table=/var/lib/chronomap/predef.dat
[ -f "$table" ] && [ "$(wc -c <"$table")" -gt 80 ] || fail "the install made no $table"

# The trigger is wired to the zone data: firing it makes the table again.
rm "$table"
dpkg-trigger --no-await /usr/share/zoneinfo
dpkg --triggers-only --pending >/dev/null
[ -f "$table" ] || fail "the zone-data trigger did not make $table again"

exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/chronomap.desktop)"
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"

# The lock stays with this script alone (8>&-), not with what outlives it.
Xvfb -screen 0 1024x768x24 -noreset -nolisten tcp -displayfd 9 9>"$work/display" 8>&- >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || fail "Xvfb did not start"

home="$work/home"
mkdir -p "$home" && mkdir -m 700 "$work/runtime"
# The Exec line holds no field codes, so its words are the command.
# shellcheck disable=SC2086
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" HOME="$home" XDG_DATA_HOME= \
  XDG_RUNTIME_DIR="$work/runtime" $exec_line >"$work/chronomap.log" 2>&1 8>&- &
program_pid=$!
shown=no
for _ in $(seq 450); do
  if DISPLAY="$display" xdotool search --onlyvisible --class chronomap >/dev/null 2>&1; then
    shown=yes; break
  fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
[ "$shown" = yes ] || { cat "$work/chronomap.log"; fail "no Chronomap window appeared"; }
data="$home/.local/share/chronomap"
[ "$(readlink "$data/predef.dat")" = "$table" ] || fail "the user's predef.dat is not a link to $table"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

"${apt[@]}" purge chronomap >/dev/null
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # Folders such as /usr/bin are shared; those named for us are not.
  if [ -d "$path" ] && [ ! -L "$path" ] && [[ "$path" != *chronomap* ]]; then continue; fi
  left+=("$path")
done < "$work/files"
[ -e /var/lib/chronomap ] && left+=(/var/lib/chronomap)
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
[ -d "$data" ] || fail "the purge took the user's data folder"
echo "package: installed, ran, purged clean"
