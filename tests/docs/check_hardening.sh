#!/usr/bin/env bash
# Every installed program is hardened: position-independent, relocations
# resolved at start (BIND_NOW) and then read-only (GNU_RELRO), and no libc
# function imported unfortified where glibc has a checked (_chk) variant.
# Fortify passes a call to the plain function when the compiler proves it
# safe or cannot know the buffer's size, so the buffer calls below are
# imported plain even in a fortified build (the system-call table's entries
# among them, which are handed their buffers); the printf family, the string
# copies and the rest are always redirected.
set -euo pipefail
here=$(dirname "$0")
source "$here/install_tree.sh"
need readelf binutils
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
install_tree "$build" "$root"
libc=$(ldconfig -p | awk '$1 == "libc.so.6" && /x86-64|x32|64/ {print $NF; exit}')
[ -n "$libc" ] || libc=$(ldconfig -p | awk '$1 == "libc.so.6" {print $NF; exit}')
mapfile -t checked < <(readelf --dyn-syms -W "$libc" | grep -oE '\b__[a-z0-9_]+_chk\b' |
                       sed 's/^__//; s/_chk$//' | sort -u)
[ ${#checked[@]} -gt 10 ] || { echo "no _chk functions found in $libc" >&2; exit 1; }
plain_when_unknown=" memcpy memmove memset mempcpy wmemcpy wmemmove wmempcpy wmemset read pread pread64 poll ppoll recv recvfrom getcwd readlinkat realpath "
status=0
for program in "${programs[@]}"; do
  name=${program#"$root"}
  dynamic=$(readelf -d -W "$program")
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" ||
    { echo "$name: not linked with -z now (no BIND_NOW)" >&2; status=1; }
  grep -qE '\(FLAGS_1\).*PIE' <<<"$dynamic" ||
    { echo "$name: not a position-independent executable" >&2; status=1; }
  readelf -l -W "$program" | grep -q GNU_RELRO ||
    { echo "$name: no read-only relocations (GNU_RELRO)" >&2; status=1; }
  mapfile -t imported < <(readelf --dyn-syms -W "$program" | awk '$7 == "UND" {print $8}' |
                          sed 's/@.*//' | sort -u)
  unfortified=$(comm -12 <(printf '%s\n' "${imported[@]}") <(printf '%s\n' "${checked[@]}") |
                while read -r f; do [[ $plain_when_unknown == *" $f "* ]] || echo "$f"; done)
  if [ -n "$unfortified" ]; then
    echo "$name: imports unfortified $(echo $unfortified) (built without -D_FORTIFY_SOURCE=2?)" >&2
    status=1
  fi
done
echo "${#programs[@]} programs checked: ${programs[*]#"$root"}"
exit $status
