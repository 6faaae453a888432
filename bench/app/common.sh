# What bench/run and bench/long_run share: the build, a scratch folder with
# the fixtures, Xvfb displays, medians. Sourced, not run.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$bench_root/$build" ;; esac
apps="$build/bench/app"
chronomap="$build/app/chronomap"
chronomap_list="$build/app/chronomap-list"

xvfb_pids=()
scratch=""
runtime=""

bench_cleanup() {
  local pid
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${xvfb_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# Configures (Release with debug info, as script/build does) and builds every
# benchmark and the programs they measure.
bench_build() {
  local log="${TMPDIR:-/tmp}/chronomap-bench-build.$$.log"
  if ! {
    cmake -S "$bench_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
      if [ -f "$build/build.ninja" ]; then
        cmake --build "$build" --target bench/all
      else
        make -C "$build/bench" -j"$(nproc)"
      fi
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "bench: the build failed" >&2
    exit 1
  fi
  rm -f "$log"
  local program
  for program in "$chronomap" "$chronomap_list" "$apps/chronomap-baseline" \
      "$apps/chronomap-bench-probe" "$apps/chronomap-bench-refresh" "$apps/chronomap-bench-fixtures"; do
    if [ ! -x "$program" ]; then
      echo "bench: $program was not built" >&2
      exit 1
    fi
  done
}

# A scratch folder with places-N/ for every N given, and a private runtime
# folder so that no running copy of the clock holds the single-instance lock.
# A desktop's runtime folder is in memory (/run/user/UID), and the lock file
# is synced to disk when taken: so is this one, where /dev/shm allows.
bench_fixtures() {
  scratch="$(mktemp -d /tmp/chronomap-bench.XXXXXX)"
  "$apps/chronomap-bench-fixtures" "$bench_root/data/predef.dat" "$scratch" "$@"
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    runtime="$(mktemp -d /dev/shm/chronomap-bench-runtime.XXXXXX)"
  else
    runtime="$scratch/runtime"
    mkdir "$runtime"
  fi
  chmod 700 "$runtime"
  export XDG_RUNTIME_DIR="$runtime"
}

# Starts Xvfb on display :N and waits until it answers.
bench_xvfb() {
  local n="$1"
  if [ -e "/tmp/.X$n-lock" ]; then
    echo "bench: display :$n is in use (/tmp/.X$n-lock)" >&2
    exit 1
  fi
  Xvfb ":$n" -noreset -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb_pids+=("$!")
  local i
  for i in $(seq 100); do
    if xdpyinfo -display ":$n" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "bench: Xvfb :$n did not start" >&2
  exit 1
}

# The value of key=... in text (first match).
bench_field() {
  local key="$1" text="$2"
  printf '%s\n' "$text" | tr ' ' '\n' | sed -n "s/^$key=//p" | head -n 1
}

# Median of the numbers on standard input, one a line.
bench_median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
