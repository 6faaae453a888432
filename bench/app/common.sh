# What bench/run and bench/long_run share: the build, a scratch folder with
# the fixtures, a home and runtime folders of their own, Xvfb displays,
# medians. Sourced, not run.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# A Release build of its own, so that the tests' build is left alone.
build="${BUILD_DIR:-build-bench}"
case "$build" in /*) ;; *) build="$bench_root/$build" ;; esac
apps="$build/bench/app"
chronomap="$build/app/chronomap"
chronomap_list="$build/app/chronomap-list"

xvfb_pids=()
scratch=""
runtime_root=""

bench_cleanup() {
  local pid
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${xvfb_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$runtime_root" ]; then rm -rf "$runtime_root"; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# Configures a Release build and builds every benchmark and the programs they
# measure, a few jobs at a time (BENCH_JOBS, 4): others may be building too.
bench_build() {
  local log="${TMPDIR:-/tmp}/chronomap-bench-build.$$.log"
  if ! {
    cmake -S "$bench_root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCHRONOMAP_BENCH=ON &&
      cmake --build "$build" -j "${BENCH_JOBS:-4}" --target chronomap-bench-programs bench_zone \
        bench_store
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "bench: the build failed" >&2
    exit 1
  fi
  rm -f "$log"
  local program
  for program in "$chronomap" "$chronomap_list" "$apps/chronomap-baseline" \
      "$apps/chronomap-bench-probe" "$apps/chronomap-bench-refresh" "$apps/chronomap-bench-fixtures" \
      "$apps/chronomap-bench-dialog"; do
    if [ ! -x "$program" ]; then
      echo "bench: $program was not built" >&2
      exit 1
    fi
  done
}

# A scratch folder with places-N/ for every N given (and, for up to the
# table's size, places-N/tzlist naming the same places' zones), a home of the
# benchmark's own, and a root for runtime folders.
bench_fixtures() {
  scratch="$(mktemp -d /tmp/chronomap-bench.XXXXXX)"
  "$apps/chronomap-bench-fixtures" "$bench_root/data/predef.dat" "$scratch" \
    --zones "$bench_root/data/predef-report.txt" "$@"
  # Nothing of the user's own settings or caches reaches the programs.
  mkdir "$scratch/home"
  export HOME="$scratch/home"
  unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
  # The places' Local record is Central European: the computer is there too,
  # so the record follows it and nothing asks about it at start.
  export TZ=Europe/Berlin
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    runtime_root="$(mktemp -d /dev/shm/chronomap-bench-runtime.XXXXXX)"
  else
    runtime_root="$scratch/runtime"
    mkdir "$runtime_root"
  fi
}

# Prints a new runtime folder: every program started gets its own, so that no
# other running copy holds the single-instance lock. A desktop's runtime
# folder is in memory (/run/user/UID): so is this one, where /dev/shm allows.
bench_runtime() {
  local dir
  dir="$(mktemp -d "$runtime_root/run.XXXXXX")"
  chmod 700 "$dir"
  printf '%s\n' "$dir"
}

# Starts an Xvfb on a display it picks itself (a number chosen here could
# collide with others' tests) and sets xvfb_display to it once it answers.
bench_xvfb() {
  local ready
  ready="$(mktemp "${scratch:-/tmp}/xvfb.XXXXXX")"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$ready" >/dev/null 2>&1 &
  xvfb_pids+=("$!")
  local i number=""
  for i in $(seq 100); do
    number="$(head -n 1 "$ready")"
    if [ -n "$number" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
      rm -f "$ready"
      xvfb_display=":$number"
      return 0
    fi
    sleep 0.1
  done
  rm -f "$ready"
  echo "bench: Xvfb did not start" >&2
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

# Writes to FILE a fontconfig configuration that is the system's own (its
# rendering settings and aliases included) without the desktop font set of
# script/bootstrap: the faces a build machine has.
bench_base_fonts_conf() {
  local conf="$1" dir
  local -a packaged
  mapfile -t packaged < <(dpkg -L $("$bench_root/script/bootstrap" --desktop-fonts) 2>/dev/null |
    grep -E '\.(ttf|otf|ttc|otc|pfb|pcf|pcf\.gz)$' | sort -u)
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    echo "  <include>${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}</include>"
    echo '  <selectfont><rejectfont>'
    # A folder that holds only the set's files is left out whole: one glob
    # for each of thousands of files would slow every start measured.
    for dir in $(printf '%s\n' "${packaged[@]}" | xargs -r -n1 dirname | sort -u); do
      if [ -z "$(comm -23 <(find "$dir" -maxdepth 1 -type f | sort) <(printf '%s\n' "${packaged[@]}"))" ]; then
        echo "    <glob>$dir/*</glob>"
      else
        comm -12 <(find "$dir" -maxdepth 1 -type f | sort) <(printf '%s\n' "${packaged[@]}") |
          sed 's|.*|    <glob>&</glob>|'
      fi
    done
    echo '  </rejectfont></selectfont>'
    echo '</fontconfig>'
  } >"$conf"
}

# The number of faces fontconfig lists (under FONTCONFIG_FILE when set).
bench_faces() { fc-list | wc -l; }
