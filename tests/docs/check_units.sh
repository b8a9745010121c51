#!/usr/bin/env bash
# The systemd units as installed from the build directory given (under a
# scratch root, prefix /usr): systemd-analyze verify finds nothing wrong in
# any of them, and every service that runs a Quillet program is sandboxed to
# an exposure of 2.0 or less (systemd-analyze security, threshold 20).
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
need systemd-analyze systemd
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
install_tree "$build" "$root"
units_dir=$root/lib/systemd/system
mapfile -t units < <(find "$units_dir" -maxdepth 1 -name 'quillet*' -printf '%f\n' | sort)
[ ${#units[@]} -gt 0 ] || { echo "no units installed under /lib/systemd/system" >&2; exit 1; }
# What every system has and the units lean on: the standard targets, and
# /bin/echo for the failure logger.
cp /lib/systemd/system/*.target "$units_dir/"
mkdir -p "$root/bin" && cp /bin/echo "$root/bin/"
status=0
for unit in "${units[@]}"; do
  name=${unit/@./@check.}
  if ! report=$(systemd-analyze verify --root="$root" --man=no "$name" 2>&1) || [ -n "$report" ]; then
    printf 'systemd-analyze verify %s:\n%s\n' "$unit" "$report" >&2
    status=1
  fi
done
for unit in "${units[@]}"; do
  [[ $unit == *.service && $unit != *@* ]] || continue
  if ! report=$(systemd-analyze security --offline=true --root="$root" --threshold=20 "$unit" 2>&1); then
    printf '%s\n' "$report" | grep -E '✗|exposure' >&2
    echo "$unit: exposure above 2.0" >&2
    status=1
  else
    grep -o 'Overall exposure level.*' <<<"$report"
  fi
done
echo "${#units[@]} units checked: ${units[*]}"
exit $status
