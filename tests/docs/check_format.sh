#!/usr/bin/env bash
# The C++ sources follow the house layout in .clang-format. Other versions
# of clang-format lay some constructs out differently, so the check runs
# only with the version the tree is kept in (exit 77: skipped).
set -euo pipefail
top=$1
kept_in=14
version=$(clang-format --version | grep -oE 'version [0-9]+' | grep -oE '[0-9]+$')
if [ "$version" != "$kept_in" ]; then
  echo "clang-format $version here; the tree is kept in clang-format $kept_in: not checked"
  exit 77
fi
cd "$top"
mapfile -t files < <(find common manager setup bulletins tools tests bench \
                       -name '*.cpp' -o -name '*.h' | sort)
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $top" >&2; exit 1; }
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Lay these out with: clang-format -i <file> (from $top)" >&2
  exit 1
fi
echo "${#files[@]} sources follow .clang-format"
