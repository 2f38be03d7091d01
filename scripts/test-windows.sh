#!/bin/bash
# The end-to-end cases against both programs: newton.exe, cross-compiled and
# run under Wine, and the Linux program.  Called by `make test-windows`.
#
#   1. installs what the Windows build needs (scripts/install-deps-windows.sh);
#   2. starts Wine's server in build-win's private prefix (made on first use)
#      and keeps it up for the whole run; it is stopped at the end, whatever
#      happens;
#   3. cross-builds build-win (newton.exe and its QRTMS.EER);
#   4. configures the Linux build dir `build` with NEWTON_WINDOWS_EXE naming
#      that newton.exe (a new one as `make build` would) and builds the
#      program and the end-to-end runners;
#   5. runs the cases labelled linux, then those labelled windows one at a
#      time, and prints how many ran for each program.
#
# Reads nothing from standard input, which may be closed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exec </dev/null

scripts/install-deps-windows.sh

prefix=$root/build-win/wine-prefix
logs=$(mktemp -d)
finish() {
    scripts/wine.sh stop "$prefix"
    rm -rf "$logs"
}
trap finish EXIT
# Before the cross build: its configuration and its message file generator
# already run under Wine.
scripts/wine.sh start "$prefix"

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
cmake --build build-win -j2

new_build=()
[ -f build/CMakeCache.txt ] || new_build=(-DCMAKE_BUILD_TYPE=Release)
cmake -S . -B build "${new_build[@]}" -DNEWTON_WINDOWS_EXE="$root/build-win/newton.exe"
cmake --build build -j2 --target newton e2e_cases_test e2e_console_test

status=0
ctest --test-dir build -L linux --output-on-failure -j2 | tee "$logs/linux" || status=1
ctest --test-dir build -L windows --output-on-failure | tee "$logs/windows" || status=1

# "N passed[, N skipped][, N failed]" for the tests of one log whose names
# start with the prefix.
figures() {
    local lines total passed skipped failed text
    lines=$(grep -E " Test +#[0-9]+: $2" "$1" || true)
    total=$(grep -c . <<<"$lines" || true)
    passed=$(grep -c ' Passed ' <<<"$lines" || true)
    skipped=$(grep -c 'Skipped ' <<<"$lines" || true)
    failed=$((total - passed - skipped))
    text="$passed passed"
    [ "$skipped" -eq 0 ] || text="$text, $skipped skipped"
    [ "$failed" -eq 0 ] || text="$text, $failed failed"
    echo "$text"
}

echo
echo "e2e cases: linux $(figures "$logs/linux" 'e2e\.linux\.'), windows $(figures "$logs/windows" 'e2e\.windows\.')"
echo "console runs: windows $(figures "$logs/windows" 'console\.windows\.')"
exit $status
