#!/bin/bash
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

# Runs a command that may start Wine's server or services with only its
# standard streams: those processes outlive the command and would keep any
# other inherited descriptor open, a lock or a caller's pipe among them.
without_inherited_descriptors() {
    (
        for path in /proc/self/fd/*; do
            fd=${path##*/}
            if [ "$fd" -gt 2 ]; then eval "exec $fd>&-"; fi
        done
        exec "$@"
    )
}

# First use: create the prefix.  No Mono or Gecko installers, no menu entries,
# no windows; the log stays in the prefix.  A lock keeps parallel test runs
# from initialising it twice.
prepare_prefix() {
    [ -f "$WINEPREFIX/.initialised" ] && return
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.initialised" ]; then
            without_inherited_descriptors env -u DISPLAY -u WAYLAND_DISPLAY \
                WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' wineboot -i \
                </dev/null >"$WINEPREFIX/wineboot.log" 2>&1
            # The registry reaches the disk when the boot's server ends.
            wineserver -w
            touch "$WINEPREFIX/.initialised"
        fi
    ) 9>"$WINEPREFIX/.lock"
}

# A persistent server, so later runs skip its start-up.  Wine's background
# services, started with the first program on a new server, live as long as
# the server and keep that program's standard streams: started here from a
# program of our own on /dev/null, they never hold a caller's pipe (which
# would keep a reader such as CTest or `| tail` waiting after the run ended).
start_server() {
    (
        flock 9
        if without_inherited_descriptors wineserver -p </dev/null >/dev/null 2>&1; then
            without_inherited_descriptors wine cmd /c exit </dev/null >/dev/null 2>&1
        fi
    ) 9>"$WINEPREFIX/.lock"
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
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    usage
    ;;
esac
