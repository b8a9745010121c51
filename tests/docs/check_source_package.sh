#!/usr/bin/env bash
# The source package of the build directory given, made by cpack from the git
# checkout given: one quillet-VERSION.tar.gz, holding under quillet-VERSION/
# the files committed at HEAD and nothing else (no build directory, no .git),
# each dated from the commit, with no name or time in the gzip header, the
# same bytes when made again, and a tree that configures. From a tree that is
# not a git checkout, cpack refuses to make one and leaves nothing. A source
# directory that is not a git checkout itself is not checked (exit 77).
set -euo pipefail
src=$1
build=$2
version=$3
name=quillet-$version
command -v git >/dev/null 2>&1 || { echo "git is not installed: not checked"; exit 77; }
top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null) &&
  [ "$(realpath "$top")" = "$(realpath "$src")" ] ||
  { echo "$src is not a git checkout: not checked"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
fail() { echo "$*" >&2; status=1; }
# make_source DIR [cpack options]: the source package in DIR, and its log.
make_source() {
  local dir=$1
  shift
  mkdir "$dir"
  cpack --config "$build/CPackSourceConfig.cmake" -B "$dir" "$@" >"$dir.log" 2>&1
}
make_source "$out/first" || { cat "$out/first.log" >&2; echo "cpack failed" >&2; exit 1; }
made=$(find "$out/first" -mindepth 1 -maxdepth 1 ! -name _CPack_Packages -printf '%f\n')
[ "$made" = "$name.tar.gz" ] ||
  { echo "cpack made, instead of $name.tar.gz alone:" >&2; echo "$made" >&2; exit 1; }
tarball=$out/first/$name.tar.gz

entries=$(tar -tzf "$tarball")
if grep -v "^$name/" <<<"$entries" >&2; then fail "entries outside $name/"; fi
if grep -E "(^|/)(CMakeCache\.txt|CMakeFiles/|_CPack_Packages/|\.git/)|^$name/build[^/]*/" \
     <<<"$entries" >&2; then
  fail "a build directory or git's own files in $name.tar.gz"
fi
# Every committed file, and only those (directories aside).
diff <(git -C "$src" ls-tree -r --name-only HEAD | LC_ALL=C sort) \
     <(grep -v '/$' <<<"$entries" | sed "s|^$name/||" | LC_ALL=C sort) >&2 ||
  fail "$name.tar.gz (>) is not the files committed at HEAD (<)"

header=$(od -An -tx1 -N8 "$tarball" | tr -d ' \n')
[ "${header:0:6}" = 1f8b08 ] && [ "${header:6:2}" = 00 ] && [ "${header:8:8}" = 00000000 ] ||
  fail "$name.tar.gz has a name or a time in its gzip header: $header"
committed=$(TZ=UTC0 git -C "$src" log -1 --date=format-local:'%Y-%m-%d %H:%M:%S' --format=%cd)
dates=$(TZ=UTC0 tar -tvzf "$tarball" --full-time | awk '{print $4, $5}' | sort -u)
[ "$dates" = "$committed" ] || fail "entries not all dated from the commit ($committed): $dates"
make_source "$out/again" || { cat "$out/again.log" >&2; exit 1; }
cmp "$tarball" "$out/again/$name.tar.gz" >&2 || fail "made twice, $name.tar.gz differs"

# Unpacked, it configures without anything of the checkout; as the source of
# a source package, it is refused.
tar -xzf "$tarball" -C "$out"
cmake -S "$out/$name" -B "$out/unpacked-build" -DQUILLET_TESTS=OFF >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; fail "$name.tar.gz, unpacked, does not configure"; }
if make_source "$out/unpacked" -D "CPACK_BUILD_SOURCE_DIRS=$out/$name;$build"; then
  fail "cpack made a source package of the unpacked $name, which is no git checkout"
else
  grep -q "is not a git checkout" "$out/unpacked.log" ||
    { cat "$out/unpacked.log" >&2; fail "cpack failed on the unpacked $name without saying why"; }
fi
[ ! -e "$out/unpacked/$name.tar.gz" ] || fail "cpack left a $name.tar.gz of the unpacked $name"
echo "$name.tar.gz: $(grep -cv '/$' <<<"$entries") files, commit $(git -C "$src" log -1 --format=%h)"
exit $status
