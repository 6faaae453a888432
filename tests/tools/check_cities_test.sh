#!/usr/bin/env bash
# tools/check-cities passes the shipped data, needs no network, and names each
# fault of a copy broken the ways the data can go wrong.
set -euo pipefail
root=$1
if ! command -v node >/dev/null; then
  echo "node is missing (script/bootstrap installs nodejs)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

node "$root/tools/check-cities"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e 's/^Yangon\t/Rangoon\t/' \
    -e 's/^St\. Louis\t/St Louis\t/' \
    -e 's/^\(Maoming\t\)Asia\/Shanghai/\1Asia\/Urumqi/' \
    "$root/data/cities.tsv" >"$work/cities.tsv"
grep -P '^Natal\t' "$root/data/cities.tsv" | sed 's/America\/Fortaleza/America\/Manaus/' >>"$work/cities.tsv"
sed -e '/^Mumbai\t/s/,Bombay,/,/' \
    -e '/^Kyiv\t/s/\tEurope\/Kyiv\t/\tEurope\/Kiev\t/' \
    "$root/data/gazetteer.tsv" >"$work/gazetteer.tsv"
sed -e '/not settled/{n;n;s/.*/1 Somewhere (XX) at 0,0: Etc\/UTC, boundaries Asia\/Tokyo/}' \
    "$root/data/cities-report.txt" >"$work/report.txt"

status=0
out=$(node "$root/tools/check-cities" "$work/cities.tsv" "$work/gazetteer.tsv" "$work/report.txt") || status=$?
[ "$status" -eq 1 ] || { echo "exit status $status, want 1"; exit 1; }
fail=0
for want in \
  '"Rangoon" is spelt "Yangon" now' \
  '"St Louis": "Saint" is shortened "St."' \
  'Maoming is in Asia/Urumqi, not Asia/Shanghai' \
  'Natal (BR) again, first on line' \
  '"Bombay" (IN) finds nothing' \
  'zone Europe/Kiev is an old name of Europe/Kyiv' \
  'report: not settled: 1 Somewhere (XX)'; do
  grep -qF -- "$want" <<<"$out" || { echo "missing: $want"; fail=1; }
done
[ "$fail" -eq 0 ] || { echo "$out"; exit 1; }
