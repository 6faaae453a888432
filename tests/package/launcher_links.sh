#!/usr/bin/env bash
# The launcher's predef.dat: a link, made when there is none, renewed when it is
# ours (a plain copy of a shipped table too), never touching the user's own
# file or link, and not fatal when it cannot be made; where the data folder
# is; and the display platform.
set -euo pipefail
build_dir="$1"
source_dir="$2"
work="$(mktemp -d)"
trap 'chattr -i "$work/home/.local/share/chronomap" 2>/dev/null || true; rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

shipped="$prefix/share/chronomap/predef.dat"
regenerated="$prefix/var/lib/chronomap/predef.dat"
data="$work/home/.local/share/chronomap"
places="$data/predef.dat"

# A stand-in program records where it ran and its display platform.
printf '#!/bin/sh\npwd > "%s/ran-in"\nprintf %%s "${QT_QPA_PLATFORM-unset}" > "%s/platform"\n' \
  "$work" "$work" > "$work/fake"
chmod +x "$work/fake"
sed "s|\"$prefix/bin/chronomap\"|\"$work/fake\"|" "$prefix/bin/chronomap-start" > "$work/start"
grep -q "$work/fake" "$work/start" || { echo "launcher has no exec line to replace"; exit 1; }

start() { env -u QT_QPA_PLATFORM HOME="$work/home" XDG_DATA_HOME= "$@" sh "$work/start"; }
fail() { echo "$1"; exit 1; }
points_to() {
  [ -L "$places" ] && [ "$(readlink "$places")" = "$1" ] \
    || fail "$2: predef.dat is $(ls -l "$places" 2>&1), not a link to $1"
}

# None: a link to the shipped table while nothing was made from the zone data.
start
[ "$(cat "$work/ran-in")" = "$data" ] || fail "started in $(cat "$work/ran-in")"
points_to "$shipped" "none, nothing regenerated"

# Our link follows the table made from the zone data once there is one, and
# back to the shipped one when it is gone.
mkdir -p "$(dirname "$regenerated")"
cp "$shipped" "$regenerated"
start
points_to "$regenerated" "our link, table regenerated"
rm "$regenerated"
start
points_to "$shipped" "our link, regenerated table gone"

# None, with a regenerated table: a link to it.
cp "$shipped" "$regenerated"
rm "$places"
start
points_to "$regenerated" "none, table regenerated"
[ -z "$(find "$data" -name 'predef.dat.new.*')" ] || fail "a temporary link was left behind"

# The user's own file, and the user's own link (even a dangling one), stay.
rm "$places"
echo mine > "$places"
start
[ ! -L "$places" ] && [ "$(cat "$places")" = mine ] || fail "the user's own predef.dat was touched"
rm "$places"
ln -s "$work/elsewhere.dat" "$places"
start
points_to "$work/elsewhere.dat" "the user's own link"

# A plain copy of a table the project shipped (what script/run once made),
# and a link to one elsewhere (what it makes now), are ours: linked again.
rm "$places"
cp "$source_dir/data/predef.dat" "$work/tree-table.dat"
cp "$work/tree-table.dat" "$places"
start
points_to "$regenerated" "a plain copy of the shipped table"
ln -sfn "$work/tree-table.dat" "$places"
start
points_to "$regenerated" "a link to a source tree's table"
sum=$(sha256sum <"$source_dir/data/predef.dat" | cut -c1-64)
grep -q "^$sum\$" "$work/start" || fail "the launcher does not know data/predef.dat's checksum"

# A data folder that takes no new link: the program starts with what is
# there, and stderr says why.
rm "$places"
ln -s "$shipped" "$places"
rm -f "$work/ran-in"
if chattr +i "$data" 2>/dev/null; then
  start 2>"$work/err"
  chattr -i "$data"
  [ "$(cat "$work/ran-in")" = "$data" ] || fail "did not start in a folder that takes no link"
  points_to "$shipped" "a folder that takes no link"
  grep -q "could not link" "$work/err" || fail "no word on stderr: $(cat "$work/err")"
elif [ "${CI:-}" = true ]; then
  fail "chattr +i is needed under CI"
else
  echo "launcher: no immutable folders here (chattr +i); a folder taking no link is not tried"
fi

# Where the data folder is: a relative XDG_DATA_HOME is ignored (one
# beginning with '-' too), and HOME may be unset.
for relative in relative/data -data; do
  rm -f "$work/ran-in"
  (cd "$work" && start XDG_DATA_HOME="$relative")
  [ "$(cat "$work/ran-in")" = "$data" ] || fail "XDG_DATA_HOME=$relative: ran in $(cat "$work/ran-in")"
  [ ! -e "$work/$relative" ] || fail "XDG_DATA_HOME=$relative was made"
done
env -u QT_QPA_PLATFORM -u HOME XDG_DATA_HOME="$work/xdg" sh "$work/start"
[ "$(cat "$work/ran-in")" = "$work/xdg/chronomap" ] || fail "HOME unset: ran in $(cat "$work/ran-in")"
[ -L "$work/xdg/chronomap/predef.dat" ] || fail "HOME unset: no link made"

# The display platform: X11 first when unset or empty, the user's choice kept.
start
[ "$(cat "$work/platform")" = "xcb;wayland" ] || fail "unset platform became $(cat "$work/platform")"
start QT_QPA_PLATFORM=
[ "$(cat "$work/platform")" = "xcb;wayland" ] || fail "empty platform became $(cat "$work/platform")"
start QT_QPA_PLATFORM=wayland
[ "$(cat "$work/platform")" = wayland ] || fail "the user's platform became $(cat "$work/platform")"
echo "launcher: ok"
