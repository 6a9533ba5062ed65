#!/bin/sh
# with-wine.sh PREFIX COMMAND [ARGS...]
# Runs COMMAND (a CTest run, or a program under Wine) with the prefix ready, one Wine server
# kept alive for the whole run (so each program starts in a fraction of a second) and, when no
# display is set, a virtual X display. Shuts both down afterwards.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
prefix=$1
shift

xvfb_pid=""
cleanup() {
    "$SONVISTA_WINESERVER" -k >/dev/null 2>&1
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "with-wine: no DISPLAY and no Xvfb" >&2
        exit 2
    fi
    # Xvfb picks a free display itself and writes its number, so parallel runs never collide.
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r n <"$fifo"
    rm -f "$fifo"
    if [ -z "$n" ]; then
        echo "with-wine: Xvfb did not start" >&2
        exit 2
    fi
    export DISPLAY=":$n"
fi

sonvista_wine_prefix "$prefix"
"$SONVISTA_WINESERVER" -p
sonvista_wine_services
export SONVISTA_WINE_SESSION=1
"$@"
rc=$?
exit $rc
