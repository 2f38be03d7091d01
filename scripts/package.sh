#!/bin/bash
# Builds the packages.  Called by `make package` (both) and by
# scripts/test-package.sh (the .deb alone).
#
#   scripts/package.sh [deb] [zip]
#
#   deb: the Linux programs, their message file, manual pages and Debian
#        documents from `build` (configured as `make build` would if new):
#        build/newton_<version>_<arch>.deb
#   zip: newton.exe, cross-compiled in `build-win`, with its message file, the
#        licence and a README for Windows users:
#        build-win/newton-<version>-win32.zip
#
# Without arguments, both.  Reads nothing from standard input.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exec </dev/null

deb_package() {
    local new_build=()
    [ -f build/CMakeCache.txt ] || new_build=(-DCMAKE_BUILD_TYPE=Release)
    cmake -S . -B build "${new_build[@]}"
    # What the package holds, not the tests and benchmarks.
    cmake --build build -j2 --target newton newton-explore newton_package_files
    rm -f build/newton_*.deb
    (cd build && cpack -G DEB)
}

zip_package() {
    scripts/install-deps-windows.sh
    # The cross build's message file generator runs under Wine: its server is
    # started once for the build and stopped at the end, whatever happens.
    trap 'scripts/wine.sh stop build-win/wine-prefix' EXIT
    scripts/wine.sh start build-win/wine-prefix
    cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
    cmake --build build-win -j2
    rm -f build-win/newton-*-win32.zip
    (cd build-win && cpack -G ZIP)
}

[ $# -gt 0 ] || set -- deb zip
for package in "$@"; do
    case $package in
    deb | zip) "${package}_package" ;;
    *) echo "usage: $0 [deb] [zip]" >&2; exit 2 ;;
    esac
done
