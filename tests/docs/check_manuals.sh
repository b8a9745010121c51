#!/usr/bin/env bash
# Every manual page in the directory given, formatted by groff with all
# warnings on, linted by mandoc and shown by man as a reader's man -l shows
# it: any warning of any fails (groff and man themselves exit 0 on them;
# mandoc's style notes do not fail).
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
need mandoc mandoc
need man man-db
dir=$1
shopt -s nullglob
pages=("$dir"/*.[1-9])
for expected in qlet.1 qlbull.1 qletinit.1 qlview.1 qlexport.1 qlsample.1 quillet.5; do
  [ -f "$dir/$expected" ] || { echo "no manual page $expected" >&2; exit 1; }
done
status=0
for page in "${pages[@]}"; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings" >&2
    status=1
  fi
  mandoc -T lint -W warning "$page" >&2 || status=1
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$warnings" ]; then
    printf '%s (man -l):\n%s\n' "$page" "$warnings" >&2
    status=1
  fi
done
echo "${#pages[@]} manual pages checked"
exit $status
