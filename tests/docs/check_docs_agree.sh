#!/usr/bin/env bash
# What is installed from the build directory given agrees with itself, with
# the sources and with the README of the source directory given:
# - every program's --help has its usage, one Options section, its files,
#   environment, exit statuses and a pointer to its page, in 80 columns, and
#   a usage error ends with the usage and a pointer to --help;
# - each program's page names in OPTIONS and ENVIRONMENT exactly the options
#   and variables of its --help (made from the program's table, which a test
#   of the end-to-end suite holds to what the program reads), with the same
#   ranges, which the README gives too;
# - the pages' sections stand in man-pages(7)'s order, and every SEE ALSO
#   names every other installed page and none that is not installed
#   (qlsample(1) only in its own);
# - quillet(5) names every file a --help names; the examples and units name
#   the programs where they are installed, one working directory, units that
#   exist and variables the README describes; a crontab line anywhere names
#   a program by its path, as cron's PATH lacks /usr/local/bin; a sentence
#   about the examples folder names only what is in it;
# - the package's description names every program; the configure step
#   without libansilove names its package;
# - the programs read their environment in one place only, and every
#   variable named there is in a program's table.
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
need mandoc mandoc
build=$1
src=$2
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
install_tree "$build" "$root"
status=0
fail() { echo "$*" >&2; status=1; }

# The entries of a --help section on standard input ("Options",
# "Environment"), one a line: NAME, a tab, its text. A name of more than 20
# columns stands alone, its text on the lines below.
help_entries() {
  awk -v section="$1" '
    function flush() { if (name != "") print name "\t" text; name = "" }
    $0 == section ":" { inside = 1; next }
    !inside { next }
    $0 == "" { flush(); exit }
    substr($0, 1, 2) == "  " && substr($0, 3, 1) != " " {
      flush()
      if (length($0) > 23 && substr($0, 23, 1) == " ") {
        name = substr($0, 3, 21); text = substr($0, 24)
      } else {
        name = substr($0, 3); text = ""
      }
      sub(/ +$/, "", name)
      next
    }
    { line = $0; sub(/^ +/, "", line); text = text (text == "" ? "" : " ") line }
    END { flush() }'
}

# The entries of a page's section: the tag of each .TP at the section's own
# level, a tab, the paragraph's text as written (macros and font escapes
# dropped, lines joined).
page_entries() {
  awk -v section="$1" '
    function plain(line,   macro, rest, n, i, c, quoted, token, started, out, separator) {
      if (line !~ /^\./) return line
      macro = line; sub(/ .*/, "", macro)
      rest = line; if (!sub(/^[^ ]+ +/, "", rest)) rest = ""
      n = 0; token = ""; quoted = 0; started = 0
      for (i = 1; i <= length(rest); i++) {
        c = substr(rest, i, 1)
        if (c == "\"") { quoted = !quoted; started = 1; continue }
        if (c == " " && !quoted) { if (started || token != "") args[++n] = token; token = ""; started = 0; continue }
        token = token c
      }
      if (started || token != "") args[++n] = token
      separator = (macro == ".B" || macro == ".I") ? " " : ""
      out = ""
      for (i = 1; i <= n; i++) out = out (i > 1 ? separator : "") args[i]
      return out
    }
    function clean(s) { gsub(/\\-/, "-", s); gsub(/\\f[BIRP]/, "", s); gsub(/\\e/, "\\", s); return s }
    function flush() { if (tag != "") print clean(tag) "\t" clean(text); tag = "" }
    /^\.SH / { flush(); inside = ($0 == ".SH " section); depth = 0; next }
    !inside { next }
    /^\.RS/ { depth++; next }
    /^\.RE/ { depth--; next }
    depth == 0 && /^\.(TP|PP|SS)/ { flush(); wanted = ($0 == ".TP"); next }
    wanted == 1 { tag = plain($0); text = ""; wanted = 2; next }
    tag != "" { text = text (text == "" ? "" : " ") plain($0) }
    END { flush() }' "$2"
}

# The names of entries, the locale's three split, sorted; options by the
# name given on the command line.
names() { cut -f1 | sed 's/, /\n/g' | sort -u; }
option_names() { cut -f1 | sed 's/[ =].*//' | sort -u; }
differ() {  # WHAT A B: says what stands in one list only
  [ "$2" = "$3" ] && return 0
  fail "$1: only in the help: $(comm -23 <(echo "$2") <(echo "$3") | paste -sd' ');" \
       "only in the page: $(comm -13 <(echo "$2") <(echo "$3") | paste -sd' ')"
}

# What `program` says of VARIABLE=x at its start, in a scratch directory
# without a terminal: the refusal of a numeric setting, or nothing.
refusal_of() {
  local name args=() scratch said
  name=$(basename "$1")
  case $name in
    qlbull) args=(x.cfg) ;;
    qlexport | qlview) args=(x) ;;
  esac
  scratch=$(mktemp -d)
  said=$(cd "$scratch" && env "$2=x" "$1" "${args[@]}" 2>&1 </dev/null >/dev/null || true)
  rm -rf "$scratch"
  sed -n "s/^$name: \($2=x is not a whole number .*\)/\1/p" <<<"$said"
}

readme=$(cat "$src/README.md")
helps=""
all_variables=""
# One program, installed or (qlsample without QUILLET_INSTALL_SAMPLE) only
# built: its help, its usage error, and its page against its help.
check_program() {
  local program=$1 name help usage usage_status page environment variable text refusal range \
        fallback entry row where said
  name=$(basename "$program")
  help=$("$program" --help) || fail "$name --help exits $?"
  helps+=$help$'\n'
  for section in '^usage: ' '^Files' '^Exit status' "$name\\(1\\)"; do
    grep -qE "$section" <<<"$help" || fail "$name --help has no ${section//\\/}"
  done
  [ "$(grep -c '^Options:$' <<<"$help")" = 1 ] || fail "$name --help has not one Options section"
  awk 'length($0) > 80 { exit 1 }' <<<"$help" || fail "$name --help has lines past 80 columns"

  set +e
  usage=$("$program" --no-such-option 2>&1 >/dev/null)
  usage_status=$?
  set -e
  [ "$usage_status" = 64 ] || fail "$name --no-such-option exits $usage_status, not 64"
  [ "$(head -n1 <<<"$usage")" = "$name: unknown option '--no-such-option'" ] &&
    grep -q "^usage: $name" <<<"$usage" &&
    [ "$(tail -n1 <<<"$usage")" = "Try '$name --help' for more information." ] ||
    fail "$name's usage error is not the reason, the usage and a pointer to --help: $usage"

  page=$src/man/$name.1
  [ -f "$page" ] || { fail "no page $name.1 in $src/man"; return; }
  differ "$name: OPTIONS" "$(help_entries Options <<<"$help" | option_names)" \
         "$(page_entries OPTIONS "$page" | option_names)"
  environment=$(help_entries Environment <<<"$help")
  all_variables+=$(names <<<"$environment")$'\n'
  differ "$name: ENVIRONMENT" "$(names <<<"$environment")" \
         "$(page_entries ENVIRONMENT "$page" | names)"
  # A numeric setting's range, as the program refuses a value outside it,
  # and its default, in the help, on the page and in the README.
  while IFS=$'\t' read -r variable text; do
    refusal=$(refusal_of "$program" "$variable")
    [ -n "$refusal" ] || continue
    if ! [[ $refusal =~ is\ not\ a\ whole\ number\ from\ ([0-9]+)\ to\ ([0-9]+)$ ]]; then
      fail "$name refuses a bad $variable without naming both ends of its range: $refusal"
      continue
    fi
    range="${BASH_REMATCH[1]} to ${BASH_REMATCH[2]}"
    if ! [[ $text =~ \($range,\ default\ ([0-9]+)\) ]]; then
      fail "$name --help does not give $variable's range $range and its default"
      continue
    fi
    fallback="default ${BASH_REMATCH[1]}"
    entry=$(page_entries ENVIRONMENT "$page" | awk -F'\t' -v v="$variable" '$1 == v { print $2 }')
    row=$(grep -F "| \`$variable\` |" <<<"$readme" || true)
    for where in "$name($variable)" "README($variable)"; do
      said=$entry
      [[ $where == README* ]] && said=$row
      grep -qF "$range" <<<"$said" && grep -qF "$fallback" <<<"$said" ||
        fail "$where does not give its range and default as $name --help does: $range, $fallback"
    done
  done <<<"$environment"
}
for program in "${programs[@]}"; do
  check_program "$program"
  [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] ||
    fail "$(basename "$program") is installed without its page $(basename "$program")(1)"
done
for page in "$src"/man/*.1; do
  name=$(basename "$page" .1)
  if [ -x "$root/usr/bin/$name" ]; then continue; fi
  if [ -f "$root/usr/share/man/man1/$name.1.gz" ]; then
    fail "$name(1) is installed without $name"
  elif [ -x "$build/bin/$name" ]; then
    check_program "$build/bin/$name"
  else
    fail "$name(1) has no program $name in $build/bin"
  fi
done

# The pages: sections in man-pages(7)'s order, the ones each kind of page
# has; SEE ALSO naming every other installed page and no page of ours that
# is not installed.
order=(NAME LIBRARY SYNOPSIS CONFIGURATION DESCRIPTION OPTIONS "EXIT STATUS" "RETURN VALUE"
       ERRORS ENVIRONMENT FILES ATTRIBUTES VERSIONS STANDARDS HISTORY NOTES CAVEATS BUGS
       EXAMPLES AUTHORS "REPORTING BUGS" COPYRIGHT "SEE ALSO")
shopt -s nullglob
sources=("$src"/man/*.[1-9])
installed_pages=$(for p in "${pages[@]}"; do basename "$p" .gz; done | sort)
for page in "${sources[@]}"; do
  base=$(basename "$page")
  mapfile -t sections < <(sed -n 's/^\.SH //p' "$page" | tr -d '"')
  at=0
  for section in "${sections[@]}"; do
    for ((i = at; i < ${#order[@]}; i++)); do [ "${order[i]}" = "$section" ] && break; done
    ((i < ${#order[@]})) || { fail "$base: section $section is out of man-pages(7)'s order" \
                                   "or not one of its sections (put it under NOTES)"; continue; }
    at=$((i + 1))
  done
  required=(NAME DESCRIPTION FILES "SEE ALSO")
  [[ $base == *.1 ]] && required+=(SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES)
  for section in "${required[@]}"; do
    printf '%s\n' "${sections[@]}" | grep -qxF "$section" || fail "$base has no $section"
  done

  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page")
  for other in $installed_pages; do
    [ "$other" = "$base" ] || [ "$other" = qlsample.1 ] ||
      grep -qE "^\.BR ${other%.*} \(${other##*.}\)" <<<"$see_also" ||
      fail "$base: SEE ALSO does not name ${other%.*}(${other##*.})"
  done
  for ours in "${sources[@]}"; do
    ref=$(basename "$ours")
    grep -qE "^\.BR ${ref%.*} \(${ref##*.}\)" <<<"$see_also" || continue
    if [ "$ref" = qlsample.1 ]; then
      fail "$base: SEE ALSO names qlsample(1), which only comes with qlsample"
    elif ! grep -qxF "$ref" <<<"$installed_pages"; then
      fail "$base: SEE ALSO names ${ref%.*}(${ref##*.}), which is not installed"
    fi
  done
done

# quillet(5) lists the working files: every one a --help names is there.
formats=$(sed 's/\\-/-/g' "$src/man/quillet.5")
for file in $(grep -oE '\b[A-Za-z0-9_-]+\.(DAT|dat|CFG|cfg|ans|lck)\b' <<<"$helps" | sort -u); do
  grep -qiF "$file" <<<"$formats" || fail "quillet(5) does not list $file, which a --help names"
done

# The examples and units as installed.
examples=$root/usr/share/doc/quillet/examples
mapfile -t installed < <(find "$examples" "$root/lib/systemd/system" \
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
grep -q "cd $work " "$examples/crontab" ||
  fail "the crontab example does not run in the service's working directory $work"
grep -q "^ReadWritePaths=$work " "$unit" || fail "the service cannot write its working directory $work"

# The pages as a reader sees them, a paragraph a line.
rendered=$(for page in "${sources[@]}"; do
             mandoc -T utf8 -O width=1000 "$page" | sed 's/.\x08//g'
           done)
# cron runs a job with PATH=/usr/bin:/bin: a program of ours in a crontab
# line goes by its path.
cron_line='^[[:space:]]*[0-9*][0-9*/,-]*([[:space:]]+[0-9*][0-9*/,-]*){4}[[:space:]]+'
bare='(^|[[:space:];&|(])(qlet|qlbull|qletinit|qlview|qlexport|qlsample)([[:space:]]|$)'
while IFS= read -r line; do
  fail "a crontab line runs a program of ours by its bare name: $line"
done < <(cat <(echo "$rendered") "$src/README.md" "$examples/crontab" |
         grep -E "$cron_line" | grep -E "$bare" || true)
# A sentence about the examples folder names only what is in it.
while IFS= read -r sentence; do
  for named in $(grep -oE '\b[A-Za-z0-9_-]+\.(cfg|CFG|DAT|glabels|service|timer)\b|\bcrontab\b' \
                   <<<"$sentence" | sort -u); do
    [ -f "$examples/$named" ] || fail "a page says the examples hold $named: $sentence"
  done
  if grep -qwE 'service|timer|units?' <<<"$sentence"; then
    [ -n "$(find "$examples" -name '*.service' -o -name '*.timer')" ] ||
      fail "a page says the examples hold systemd units: $sentence"
  fi
done < <(sed 's/\. /.\n/g' <<<"$rendered" | grep -F 'quillet/examples' || true)

# Every variable a --help or page names is one the README describes.
mapfile -t texts < <(printf '%s\n' "${sources[@]}" "${installed[@]}")
for variable in $(cat "${texts[@]}" <<<"$helps" | grep -ohE '\bQUILLET_[A-Z_]+' - "${texts[@]}" | sort -u) \
                $(sort -u <<<"$all_variables"); do
  grep -qF "\`$variable" <<<"$readme" || fail "the README does not describe $variable"
done
# A unit named anywhere is installed, or is one the README has the sysop write.
for named in $(cat "$src/README.md" "${texts[@]}" |
               grep -ohE '\bquillet-[a-z-]+(@[^ .]*)?\.(service|timer)\b' | sed 's/@[^.]*/@/' | sort -u); do
  [ -f "$root/lib/systemd/system/$named" ] || grep -qF "/etc/systemd/system/$named" <<<"$readme" ||
    fail "$named is named but neither installed nor made by the README"
done

# The package says what it holds (the sample tool is never packaged).
description=$(sed -n '/^set(CPACK_\(DEBIAN_\)\?PACKAGE_DESCRIPTION /,/")$/p' "$build/CPackConfig.cmake")
for program in "${programs[@]}"; do
  [ "$(basename "$program")" = qlsample ] && continue
  grep -qw "$(basename "$program")" <<<"$description" ||
    fail "the package's description does not name $(basename "$program")"
done
# Configured where libansilove cannot be found, the warning names the
# Debian package that brings it.
configured=$(mktemp -d)
cmake -S "$src" -B "$configured" -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF -DQUILLET_ANSILOVE=ON \
      -DCMAKE_FIND_ROOT_PATH=/nonexistent -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
      -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY >"$configured.log" 2>&1 || cat "$configured.log" >&2
warning=$(tr -s ' \n' ' ' <"$configured.log")
grep -qF 'libansilove not found' <<<"$warning" && grep -qF 'libansilove-dev' <<<"$warning" ||
  fail "configured without libansilove, cmake does not name libansilove-dev: $warning"
rm -rf "$configured" "$configured.log"

# The programs' own sources read the environment through ReadEnvironment
# alone, so the test of what each reads sees every read; each variable named
# there is in some program's table.
production=("$src"/common "$src"/manager "$src"/bulletins "$src"/setup "$src"/tools)
while IFS= read -r line; do
  fail "a program reads its environment besides ReadEnvironment: ${line#"$src/"}"
done < <(grep -rnE '\b(secure_)?getenv\b' --include='*.cpp' --include='*.h' "${production[@]}" |
         grep -v "^$src/common/process/environment\.cpp:" || true)
for variable in $(grep -rhoE 'ReadEnvironment\("[A-Za-z_]+"\)|NumberSetting [A-Za-z]+ = \{"[A-Z_]+"' \
                    --include='*.cpp' --include='*.h' "${production[@]}" | grep -oE '"[A-Za-z_]+"' |
                    tr -d '"' | sort -u); do
  grep -qxF "$variable" <<<"$all_variables" ||
    fail "$variable is read, but no program's --help shows it"
done

echo "${#programs[@]} programs, ${#sources[@]} pages and ${#installed[@]} examples and units checked"
exit $status
