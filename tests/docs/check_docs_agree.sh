#!/usr/bin/env bash
# What is installed from the build directory given agrees with itself and
# with the README of the source directory given: every program's --help has
# its usage, files, environment, exit statuses and a pointer to its page,
# which is installed; every page's SEE ALSO names every other page;
# quillet(5) names every file a --help names; the examples and units name
# the programs where they are installed, one working directory, units that
# exist and variables the README describes.
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
build=$1
src=$2
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
install_tree "$build" "$root"
status=0
fail() { echo "$*" >&2; status=1; }

helps=""
for program in "${programs[@]}"; do
  name=$(basename "$program")
  help=$("$program" --help) || fail "$name --help exits $?"
  helps+=$help$'\n'
  for section in '[Uu]sage:' '^Files' '^Environment' '^Exit status' "$name\\(1\\)"; do
    grep -qE "$section" <<<"$help" || fail "$name --help has no ${section//\\/}"
  done
  [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "$name is installed without its page $name(1)"
done

shopt -s nullglob
sources=("$src"/man/*.[1-9])
for page in "${sources[@]}"; do
  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page")
  for other in "${sources[@]}"; do
    [ "$other" = "$page" ] && continue
    ref=$(basename "$other")
    grep -qE "^\.BR ${ref%.*} \(${ref##*.}\)" <<<"$see_also" ||
      fail "$(basename "$page"): SEE ALSO does not name ${ref%.*}(${ref##*.})"
  done
done

# quillet(5) lists the working files: every one a --help names is there.
formats=$(sed 's/\\-/-/g' "$src/man/quillet.5")
for file in $(grep -oE '\b[A-Za-z0-9_-]+\.(DAT|dat|CFG|cfg|ans|lck)\b' <<<"$helps" | sort -u); do
  grep -qiF "$file" <<<"$formats" || fail "quillet(5) does not list $file, which a --help names"
done

# The examples and units as installed.
mapfile -t installed < <(find "$root/usr/share/doc/quillet/examples" "$root/lib/systemd/system" \
                           "$root/usr/lib/tmpfiles.d" -type f | sort)
for file in "${installed[@]}"; do
  for path in $(grep -oE '(/[a-z]+)*/bin/ql[a-z]+' "$file" | sort -u); do
    [ -x "$root$path" ] || fail "${file#"$root"} runs $path, which is not installed there"
  done
done
unit=$root/lib/systemd/system/quillet-nightly.service
work=$(sed -n 's/^WorkingDirectory=//p' "$unit")
grep -q "^d $work " "$root/usr/lib/tmpfiles.d/quillet.conf" ||
  fail "tmpfiles.d does not make the service's working directory $work"
grep -q "cd $work " "$root/usr/share/doc/quillet/examples/crontab" ||
  fail "the crontab example does not run in the service's working directory $work"
grep -q "^ReadWritePaths=$work " "$unit" || fail "the service cannot write its working directory $work"

readme=$(cat "$src/README.md")
mapfile -t texts < <(printf '%s\n' "${sources[@]}" "${installed[@]}")
for variable in $(cat "${texts[@]}" <<<"$helps" | grep -ohE '\bQUILLET_[A-Z_]+' - "${texts[@]}" | sort -u); do
  grep -qF "$variable" <<<"$readme" || fail "the README does not describe $variable"
done
# A unit named anywhere is installed, or is one the README has the sysop write.
for named in $(cat "$src/README.md" "${texts[@]}" |
               grep -ohE '\bquillet-[a-z-]+(@[^ .]*)?\.(service|timer)\b' | sed 's/@[^.]*/@/' | sort -u); do
  [ -f "$root/lib/systemd/system/$named" ] || grep -qF "/etc/systemd/system/$named" <<<"$readme" ||
    fail "$named is named but neither installed nor made by the README"
done
echo "${#programs[@]} programs, ${#sources[@]} pages and ${#installed[@]} examples and units checked"
exit $status
