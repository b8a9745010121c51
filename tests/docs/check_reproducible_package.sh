#!/usr/bin/env bash
# The Debian package of the build directory given is reproducible: made twice
# by cpack with SOURCE_DATE_EPOCH set, in two fresh directories, it is the
# same file byte for byte, and every entry of its control and data members is
# dated SOURCE_DATE_EPOCH. On a difference it shows which member differs.
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export SOURCE_DATE_EPOCH=1798632000
mkdir "$out/first" "$out/second"
make_package "$build" "$out/first"
first=$deb
make_package "$build" "$out/second"
second=$deb
status=0
dated=$(TZ=UTC0 date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
for member in ctrl fsys; do
  dates=$(dpkg-deb "--$member-tarfile" "$first" | TZ=UTC0 tar -tv --full-time |
          awk '{print $4, $5}' | sort -u)
  [ "$dates" = "$dated" ] ||
    { echo "$member entries of $(basename "$first") not all dated $dated: $dates" >&2; status=1; }
done
if ! cmp -s "$first" "$second"; then
  status=1
  echo "$(basename "$first"), made twice, differs" >&2
  diff <(ar tv "$first") <(ar tv "$second") >&2 || echo "(the ar members above differ)" >&2
  diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 ||
    echo "(the data entries above differ)" >&2
  for package in first second; do
    dpkg-deb -e "$out/$package"/*.deb "$out/$package/control"
    dpkg-deb -x "$out/$package"/*.deb "$out/$package/data"
  done
  diff -r "$out/first/control" "$out/second/control" >&2 ||
    echo "(the control files above differ)" >&2
  diff -rq "$out/first/data" "$out/second/data" >&2 || echo "(the data files above differ)" >&2
fi
[ $status -eq 0 ] &&
  echo "$(basename "$first"): the same $(stat -c %s "$first") bytes twice, dated $dated"
exit $status
