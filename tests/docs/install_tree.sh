# Sourced by the checks of what is installed: need TOOL PACKAGE stops with a
# clear message when a check's tool is missing; install_tree BUILD ROOT
# installs the build directory under ROOT as the package lays it out (prefix
# /usr), and sets programs and pages to what landed there; make_package
# BUILD OUT makes the build directory's .deb in OUT and sets deb to it.
need() {
  command -v "$1" >/dev/null 2>&1 ||
    { echo "$1 is not installed: this check needs it (apt-get install $2)" >&2; exit 1; }
}
install_tree() {
  if ! DESTDIR="$2" cmake --install "$1" --prefix /usr >"$2.log" 2>&1; then
    cat "$2.log" >&2
    echo "cmake --install of $1 failed" >&2
    exit 1
  fi
  mapfile -t programs < <(find "$2/usr/bin" -type f -perm -u+x | sort)
  mapfile -t pages < <(find "$2/usr/share/man" -name '*.[1-9].gz' | sort)
  [ ${#programs[@]} -gt 0 ] || { echo "no programs installed from $1" >&2; exit 1; }
}
make_package() {
  if ! cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$2/cpack.log" 2>&1; then
    cat "$2/cpack.log" >&2
    exit 1
  fi
  local debs=("$2"/*.deb)
  [ -f "${debs[0]}" ] || { echo "cpack made no .deb" >&2; cat "$2/cpack.log" >&2; exit 1; }
  deb=${debs[0]}
}
