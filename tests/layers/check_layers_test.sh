#!/usr/bin/env bash
# The layer check passes the tree as it is and names each include planted
# across a layer, and only those.
set -euo pipefail
source_dir="$1"
check="$source_dir/script/check-layers"
"$check" "$source_dir" || { echo "the tree itself breaks a layer"; exit 1; }

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
plant() { mkdir -p "$tree/$(dirname "$1")" && printf '%s\n' "$2" >>"$tree/$1"; }
plant store/files.cpp '#include "list/location_list.h"'         # up a layer
plant platform/shell_window.h '#include "store/ending_save.h"'  # sideways
plant ui/dialogs/about.cpp '  #  include "ui/main/main_window.h"'  # ui/main is above ui/dialogs
plant app/list_tool/report.cpp '#include "tests/support/places.h"'
# What a layer may use, and includes that are no layer's.
plant store/files.cpp '#include "zone/location.h"'
plant ui/dialogs/about.cpp '#include "ui/dialogs/modal.h"'
plant ui/main/main_window.cpp '#include "ui/dialogs/dialogs.h"'
plant app/main.cpp '#include "app/list_tool/report.h"'
plant tzdb/fit.cpp '#include "fit.h"'
plant text/cp1252.cpp '#include <QString>'

if said="$("$check" "$tree" 2>&1)"; then
  echo "planted includes passed"; exit 1
fi
expected="app/list_tool/report.cpp: includes tests/support/places.h, but app may not use tests/
platform/shell_window.h: includes store/ending_save.h, but platform may not use store/
store/files.cpp: includes list/location_list.h, but store may not use list/
ui/dialogs/about.cpp: includes ui/main/main_window.h, but ui/dialogs may not use ui/main/"
if [ "$(sort <<<"$said")" != "$expected" ]; then
  printf 'said:\n%s\nexpected:\n%s\n' "$said" "$expected"; exit 1
fi
