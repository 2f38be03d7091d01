#!/bin/sh
# Installs what the Windows build needs on a Debian host: the mingw-w64 i686
# cross compilers and 32-bit Wine to run their programs.  Does nothing when
# all of it is present; otherwise it needs root.
set -eu

installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

# The missing packages become the positional parameters.
set --
for package in wine wine32:i386 g++-mingw-w64-i686; do
    installed "$package" || set -- "$@" "$package"
done
if [ $# -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps-windows.sh: missing: $*; run this script as root to install them" >&2
    exit 1
fi

# Wine for 32-bit programs comes from the i386 architecture.
if [ "$(dpkg --print-architecture)" != i386 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y "$@"
