#!/usr/bin/env bash
# What the run context's and the lock's types forbid, proved by the
# compiler: each case here must fail to compile against the real headers
# with the diagnostic its "Refused:" line names, and its twin (the same code
# with the context or under the changing lock, QUILLET_TWIN) must compile,
# so a case fails for its own reason and not for a mistake of its own.
#   check.sh CXX SOURCE_DIR [FLAGS...]
set -uo pipefail
cxx=$1
top=$2
shift 2
flags=(-std=c++20 -fsyntax-only -I"$top" "$@")
failed=0
cases=("$top"/tests/compile_fail/*.cpp)
[ -e "${cases[0]}" ] || { echo "no cases under $top/tests/compile_fail" >&2; exit 1; }
for case in "${cases[@]}"; do
  name=$(basename "$case" .cpp)
  # The pattern may run on over the comment lines below it (the layout's
  # line length breaks it at a space): they are joined with one.
  refused=$(awk '/^\/\/ Refused: /{sub(/^\/\/ Refused: /, ""); r = $0; on = 1; next}
                 on && /^\/\/ /{sub(/^\/\/ /, ""); r = r " " $0; next}
                 {on = 0}
                 END {print r}' "$case")
  if [ -z "$refused" ]; then
    echo "$name: no \"// Refused:\" line" >&2
    failed=1
    continue
  fi
  if ! twin=$(LC_ALL=C "$cxx" "${flags[@]}" -DQUILLET_TWIN "$case" 2>&1); then
    printf '%s: the twin under the changing lock does not compile:\n%s\n' "$name" "$twin" >&2
    failed=1
  fi
  if out=$(LC_ALL=C "$cxx" "${flags[@]}" "$case" 2>&1); then
    echo "$name: compiled, but must be refused" >&2
    failed=1
  elif ! grep -Eq -- "$refused" <<<"$out"; then
    printf '%s: refused, but not with /%s/:\n%s\n' "$name" "$refused" "$out" >&2
    failed=1
  else
    echo "$name: refused as expected"
  fi
done
exit $failed
