#!/usr/bin/env bash
# The Debian package of the build directory given: cpack builds it, and it
# holds the programs, the manual pages and the examples (and not the sample
# tool), the units, the copyright file and the changelog, with the C++
# runtime among its dependencies. Each page of the
# manual directory given is there gzipped as Debian ships them: with no
# name or time in the header, and the page's own bytes inside.
set -euo pipefail
source "$(dirname "$0")/install_tree.sh"
build=$1
man=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
make_package "$build" "$out"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
status=0
for file in usr/bin/qlet usr/bin/qlbull usr/bin/qletinit usr/bin/qlexport \
            usr/share/man/man1/qlet.1.gz usr/share/man/man1/qlbull.1.gz \
            usr/share/man/man1/qletinit.1.gz usr/share/man/man1/qlview.1.gz \
            usr/share/man/man1/qlexport.1.gz \
            usr/share/man/man5/quillet.5.gz \
            usr/share/doc/quillet/examples/nightly.cfg usr/share/doc/quillet/examples/QLTEXT.DAT \
            usr/share/doc/quillet/examples/QLCARD.DAT usr/share/doc/quillet/examples/crontab \
            usr/share/doc/quillet/examples/labels-5160.glabels \
            usr/share/doc/quillet/examples/labels-l7160.glabels \
            usr/share/doc/quillet/examples/README \
            usr/share/doc/quillet/copyright usr/share/doc/quillet/changelog.gz \
            lib/systemd/system/quillet-nightly.service lib/systemd/system/quillet-nightly.timer \
            lib/systemd/system/quillet-failed@.service \
            usr/lib/sysusers.d/quillet.conf usr/lib/tmpfiles.d/quillet.conf; do
  grep -qxF "./$file" <<<"$contents" || { echo "not in the package: /$file" >&2; status=1; }
done
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
for page in "$man"/*.[1-9]; do
  name=$(basename "$page")
  [ "$name" = qlsample.1 ] && continue
  gz="$out/root/usr/share/man/man${name##*.}/$name.gz"
  if [ ! -f "$gz" ]; then
    echo "no gzipped page for $name" >&2
    status=1
    continue
  fi
  # The header: gzip's magic and deflate, no flags (so no name), a time of zero.
  header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
  [ "${header:0:6}" = 1f8b08 ] && [ "${header:6:2}" = 00 ] && [ "${header:8:8}" = 00000000 ] ||
    { echo "$name.gz has a name or a time in its header: $header" >&2; status=1; }
  gzip -dc "$gz" | cmp -s - "$page" || { echo "$name.gz is not $name" >&2; status=1; }
done
if grep -E '^\./usr/share/man/.*\.[1-9]$' <<<"$contents" >&2; then
  echo "uncompressed manual pages in the package" >&2
  status=1
fi
if grep -q qlsample <<<"$contents"; then
  echo "the sample tool is in the package" >&2
  status=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libstdc++6' <<<"$depends" || { echo "Depends lacks libstdc++6: $depends" >&2; status=1; }
# Debian policy 5.6.13: each line of the long description starts with exactly
# one blank; two or more make it verbatim text.
if dpkg-deb -f "$deb" Description | tail -n +2 | grep -E '^(  |[^ ])' >&2; then
  echo "long description lines not indented by exactly one blank" >&2
  status=1
fi
echo "$(basename "$deb"): $(wc -l <<<"$contents") entries; Depends: $depends"
exit $status
