#!/usr/bin/env bash
# The Debian package of the build directory given, as cpack makes it, passes
# lintian -EvIL +pedantic with no error and no warning (information and
# pedantic tags are shown but do not fail; the overrides the package ships
# are honoured).
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
need lintian lintian
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
make_package "$build" "$out"
# Root is warned against on standard error, which is not lintian's verdict.
report=$(lintian -EvIL +pedantic --fail-on error,warning "$deb" 2>"$out/lintian.err") ||
  { grep -v '^N:' <<<"$report" >&2; grep -v 'root privileges' "$out/lintian.err" >&2; 
    echo "lintian found errors or warnings in $(basename "$deb")" >&2; exit 1; }
grep -v '^N:' <<<"$report" || true
echo "lintian: no error and no warning in $(basename "$deb")"
