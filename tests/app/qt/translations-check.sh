#!/usr/bin/env bash
# Keeps the English translation complete and current: lupdate reads the
# sources into a scratch copy of the committed .ts file, which must come out
# unchanged (a text added, changed or dropped in the sources changes it) and
# must hold a finished translation for every text.
# Usage: translations-check.sh LUPDATE TS_FILE LUPDATE_ARGUMENTS...
set -euo pipefail

lupdate=$1 committed=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy="$scratch/$(basename "$committed")"
cp "$committed" "$copy"
"$lupdate" -silent "$@" -ts "$copy"

status=0
if ! diff -u "$committed" "$copy" >"$scratch/diff"; then
  echo "FAIL: $(basename "$committed") is not what the sources give; run" \
    "'cmake --build build --target update_translations' and translate what it adds:"
  cat "$scratch/diff"
  status=1
fi
# Unfinished entries, and finished ones left empty.
if grep -n -B3 -E 'type="unfinished"|<translation></translation>|<numerusform></numerusform>' "$copy" \
  >"$scratch/open"; then
  echo "FAIL: texts without a finished English translation:"
  grep -E '<source>' "$scratch/open" || cat "$scratch/open"
  status=1
fi
[[ $status -eq 0 ]] && echo "$(grep -c '<source>' "$copy") texts, each translated"
exit $status
