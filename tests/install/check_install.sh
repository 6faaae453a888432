#!/usr/bin/env bash
# Installs into a temporary prefix and checks what a desktop needs is there and valid.
set -euo pipefail
build_dir="$1"
prefix="$(mktemp -d)"
home="$(mktemp -d)"
trap 'rm -rf "$prefix" "$home"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

for f in bin/chronomap bin/chronomap-list bin/chronomap-start share/chronomap/predef.dat \
         share/chronomap/cities.tsv share/chronomap/gazetteer.tsv \
         share/applications/chronomap.desktop share/icons/hicolor/32x32/apps/chronomap.png \
         share/icons/hicolor/scalable/apps/chronomap.svg share/doc/chronomap/chronomap.html; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$prefix/bin/chronomap-start" ] || { echo "chronomap-start is not executable"; exit 1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/chronomap.desktop"
else
  echo "desktop-file-validate not installed: entry not validated"
fi
grep -qx "Exec=$prefix/bin/chronomap-start" "$prefix/share/applications/chronomap.desktop" \
  || { echo "the entry does not start the launcher"; exit 1; }

# The launcher makes the data folder, gives it predef.dat, and starts the program
# there; a stand-in program shows where it ran.
cp "$prefix/bin/chronomap-start" "$home/start"
sed -i "s|$prefix/bin/chronomap\"|$home/fake\"|" "$home/start"
printf '#!/bin/sh\npwd > "%s/ran-in"\n' "$home" > "$home/fake"
chmod +x "$home/fake"
HOME="$home" XDG_DATA_HOME= sh "$home/start"
[ "$(cat "$home/ran-in")" = "$home/.local/share/chronomap" ] || { echo "started in $(cat "$home/ran-in")"; exit 1; }
cmp -s "$home/.local/share/chronomap/predef.dat" "$prefix/share/chronomap/predef.dat" \
  || { echo "predef.dat not copied"; exit 1; }

# A predef.dat the user already has is kept.
echo mine > "$home/.local/share/chronomap/predef.dat"
HOME="$home" XDG_DATA_HOME= sh "$home/start"
[ "$(cat "$home/.local/share/chronomap/predef.dat")" = mine ] || { echo "user's predef.dat replaced"; exit 1; }
echo "install: ok"
