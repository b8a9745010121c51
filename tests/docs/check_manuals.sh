#!/usr/bin/env bash
# Every manual page in the directory given, formatted by groff with all
# warnings on and linted by mandoc: any warning of either fails (groff
# itself exits 0 on them; mandoc's style notes do not fail).
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
need mandoc mandoc
dir=$1
shopt -s nullglob
pages=("$dir"/*.[1-9])
for expected in qlet.1 qlbull.1 qletinit.1 qlexport.1 qlsample.1 quillet.5; do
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
done
echo "${#pages[@]} manual pages checked"
exit $status
