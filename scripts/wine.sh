#!/bin/sh
# Runs the Windows build's programs under Wine, quietly, in a private prefix.
#
#   scripts/wine.sh run PREFIX PROGRAM.exe [ARGUMENT...]   run one program
#   scripts/wine.sh start PREFIX                           prepare the prefix, start its server
#   scripts/wine.sh stop PREFIX                            stop the prefix's server
#
# PREFIX is a directory of the build (build-win/wine-prefix), never ~/.wine.
# It is initialised on first use.  Its wineserver is made persistent, so that
# later runs skip the server's start-up; `stop` ends it.  `run` passes the
# program's standard streams and exit status through unchanged, and Wine's own
# diagnostics are switched off so that stderr carries only the program's.
set -eu

usage() {
    echo "usage: $0 run PREFIX PROGRAM [ARGUMENT...] | start PREFIX | stop PREFIX" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
if [ "$action" = stop ] && [ ! -d "$2" ]; then
    exit 0
fi
mkdir -p "$2"
WINEPREFIX=$(cd "$2" && pwd)
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
shift 2

# First use: create the prefix.  No Mono or Gecko installers, no menu entries,
# no windows; the log stays in the prefix.  A lock keeps parallel test runs
# from initialising it twice.
prepare_prefix() {
    [ -f "$WINEPREFIX/.initialised" ] && return
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.initialised" ]; then
            env -u DISPLAY -u WAYLAND_DISPLAY WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
                wineboot -i >"$WINEPREFIX/wineboot.log" 2>&1
            # The registry reaches the disk when the boot's server ends.
            wineserver -w
            touch "$WINEPREFIX/.initialised"
        fi
    ) 9>"$WINEPREFIX/.lock"
}

# A persistent server; when one is already running this only reports so.
start_server() {
    wineserver -p >/dev/null 2>&1 || true
}

case $action in
run)
    [ $# -ge 1 ] || usage
    prepare_prefix
    start_server
    exec wine "$@"
    ;;
start)
    [ $# -eq 0 ] || usage
    prepare_prefix
    start_server
    ;;
stop)
    [ $# -eq 0 ] || usage
    wineserver -k >/dev/null 2>&1 || true
    ;;
*)
    usage
    ;;
esac
