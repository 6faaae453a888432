#!/usr/bin/env bash
# The package's trigger script against a small zoneinfo folder made from the
# system's: a good table is a file of its own; a failure leaves a link to the
# shipped table; the generator is asked for this year and the city list.
set -euo pipefail
refresh="$1"
generator="$2"
shipped="$3"
system_zoneinfo=/usr/share/zoneinfo
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; exit 1; }
# Under CI a test that cannot run is a failure.
missing() { echo "$1: skipped"; if [ "${CI:-}" = true ]; then exit 1; fi; exit 77; }

zones=(Asia/Tokyo Europe/London America/New_York)
zoneinfo="$work/zoneinfo"
for zone in "${zones[@]}"; do
  [ -f "$system_zoneinfo/$zone" ] || missing "no $system_zoneinfo/$zone (tzdata)"
  mkdir -p "$zoneinfo/$(dirname "$zone")"
  cp "$system_zoneinfo/$zone" "$zoneinfo/$zone"
  awk -F'\t' -v z="$zone" '$3 == z' "$system_zoneinfo/zone.tab" >> "$zoneinfo/zone.tab"
done
grep -E '^(JP|GB|US)	' "$system_zoneinfo/iso3166.tab" > "$zoneinfo/iso3166.tab"
echo "# version 2099z" > "$zoneinfo/tzdata.zi"

state="$work/state"
run() {
  CHRONOMAP_GENERATOR="${use_generator:-$generator}" CHRONOMAP_SHIPPED="$shipped" \
    CHRONOMAP_CITIES="$work/cities.tsv" "$refresh" --zoneinfo "$1" --state "$state"
}
record_count() { od -An -t u4 -j $(($(wc -c <"$1") - 4)) -N 4 "$1" | tr -d ' '; }

# A good run: a table of its own with every zone's city, and its report.
run "$zoneinfo" >/dev/null || fail "refresh failed on a good zoneinfo folder"
table="$state/predef.dat"
[ -f "$table" ] && [ ! -L "$table" ] || fail "no table of its own after a good run"
[ "$(record_count "$table")" -ge "${#zones[@]}" ] || fail "only $(record_count "$table") records"
for city in Tokyo London New_York; do
  grep -aq "${city//_/ }" "$table" || fail "$city is not in the table"
done
grep -q 2099z "$state/predef-report.txt" || fail "the report does not name the zone data's version"

# A failure: the table becomes a link to the shipped one, the stale report
# goes, and the status says so.
rm "$zoneinfo/zone.tab"
if run "$zoneinfo" 2>/dev/null; then fail "refresh succeeded without a zone table"; fi
[ -L "$table" ] && [ "$(readlink "$table")" = "$shipped" ] || fail "no link to the shipped table after a failure"
[ ! -e "$state/predef-report.txt" ] || fail "a stale report was left"
[ -z "$(find "$state" -name '*.new.*')" ] || fail "temporary files were left: $(ls "$state")"

# The next good run replaces the link with a table again.
cp "$system_zoneinfo/zone.tab" "$zoneinfo/zone.tab"
run "$zoneinfo" >/dev/null || fail "refresh failed after the zone table came back"
[ -f "$table" ] && [ ! -L "$table" ] || fail "the link to the shipped table stayed"

# Names planted where a run writes: a link at the temporary names it once
# used (the run keeps this shell's pid through exec) is not written through,
# and a folder at the table's name is refused, not filled.
echo victim > "$work/victim"
CHRONOMAP_GENERATOR="$generator" CHRONOMAP_SHIPPED="$shipped" CHRONOMAP_CITIES="$work/cities.tsv" \
  bash -c 'for name in predef.dat.new predef-report.txt.new; do ln -sf "$1" "$2/$name.$$"; done
           exec "$3" --zoneinfo "$4" --state "$2"' - "$work/victim" "$state" "$refresh" "$zoneinfo" \
  >/dev/null || fail "refresh failed beside planted links"
[ "$(cat "$work/victim")" = victim ] || fail "a planted link was written through"
rm -f "$state"/*.new.*
[ -f "$table" ] && [ ! -L "$table" ] || fail "no table beside planted links"
rm "$table"
mkdir "$table"
if run "$zoneinfo" >/dev/null 2>"$work/err"; then fail "refresh reported success into a folder"; fi
grep -q "not a regular file" "$work/err" || fail "refusing a folder said: $(cat "$work/err")"
[ -z "$(ls -A "$table")" ] || fail "the folder at the table's name was filled: $(ls "$table")"
rmdir "$table"
[ -z "$(ls -A "$state" | grep -v -x -e predef.dat -e predef-report.txt)" ] \
  || fail "a run left names behind: $(ls -A "$state")"

# What the generator is asked for: this year, and the city list when one ships.
printf '#!/bin/sh\necho "$@" > "%s/args"\nexit 1\n' "$work" > "$work/recorder"
chmod +x "$work/recorder"
use_generator="$work/recorder" run "$zoneinfo" 2>/dev/null || true
grep -q -- "--year $(date +%Y)" "$work/args" || fail "not asked for this year: $(cat "$work/args")"
if grep -q -- "--cities" "$work/args"; then fail "asked for a city list that is not there"; fi
echo "Tokyo	Asia/Tokyo	JP	Japan	37000000	capital" > "$work/cities.tsv"
use_generator="$work/recorder" run "$zoneinfo" 2>/dev/null || true
grep -q -- "--cities $work/cities.tsv" "$work/args" || fail "the city list was not given: $(cat "$work/args")"
echo "refresh-places: ok"
