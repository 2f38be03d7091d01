#!/bin/bash
# The Debian package as a user meets it.  Called by `make test-package`.
#
#   1. builds build/newton_<version>_<arch>.deb (scripts/package.sh deb);
#   2. runs lintian on it: any error or warning fails the stage; info and
#      pedantic tags are shown;
#   3. unpacks it with dpkg -x into a scratch root;
#   4. runs the unpacked usr/bin/newton in an empty directory, with a PATH
#      that does not hold the message file, on the bad input "1.5x": its
#      report must be the full one, as with the message file in the current
#      directory, so the program found usr/share/newton/QRTMS.EER through
#      ../share/newton; the exit status must be 4;
#   5. runs the unpacked usr/bin/newton-explore --help.
#
# Reads nothing from standard input.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exec </dev/null

scripts/package.sh deb
deb=$(echo build/newton_*.deb)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# lintian says so when it runs as root, which the stage may.
lintian --fail-on error,warning --display-info --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no errors, no warnings"

dpkg -x "$deb" "$scratch/root"
mkdir "$scratch/reference" "$scratch/empty" "$scratch/path"
cp build/QRTMS.EER "$scratch/reference/"

# Runs a newton in a directory with PATH holding only an empty directory; its
# standard output goes to the named file and its exit status is returned.
run_newton() {
    (cd "$1" && printf '1.5x\r\n' | PATH=$scratch/path "$2" >"$3")
}
status=0
run_newton "$scratch/reference" "$root/build/newton" "$scratch/expected" || status=$?
[ $status -eq 4 ] || { echo "build/newton with QRTMS.EER here: exit status $status, not 4" >&2; exit 1; }
grep -q 'Unexpected character after a number' "$scratch/expected" ||
    { echo "build/newton with QRTMS.EER here gave no full report" >&2; exit 1; }
status=0
run_newton "$scratch/empty" "$scratch/root/usr/bin/newton" "$scratch/installed" || status=$?
if [ $status -ne 4 ] || ! cmp -s "$scratch/expected" "$scratch/installed"; then
    echo "the unpacked newton, exit status $status, reported:" >&2
    cat -A "$scratch/installed" >&2
    echo "instead of:" >&2
    cat -A "$scratch/expected" >&2
    exit 1
fi
echo "unpacked newton in an empty directory: the full report, exit status 4"

"$scratch/root/usr/bin/newton-explore" --help >"$scratch/help"
grep -q '^Usage: newton-explore' "$scratch/help"
echo "unpacked newton-explore --help: ran"
