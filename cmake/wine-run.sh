#!/bin/sh
# CTest's emulator for the win64 tree: wine-run.sh PREFIX PROGRAM [ARGS...]
# Runs a Windows program of the tree in the tree's private Wine prefix.
set -u
here=$(dirname "$0")
. "$here/wine-env.sh"
prefix=$1
shift
sonvista_wine_prefix "$prefix"
# with-wine.sh has started them for the whole run already.
[ -n "${SONVISTA_WINE_SESSION:-}" ] || sonvista_wine_services

# A test program (called with --gtest_ options) always prints before it can fail. On a heavily
# loaded machine Wine now and then fails to start a process at all: it ends at once, nonzero
# and silent. Such a start is tried once more; any run that printed something stands as it is.
gtest=0
for a in "$@"; do
    case $a in --gtest_*) gtest=1 ;; esac
done
[ "$gtest" = 1 ] || exec "$SONVISTA_WINE" "$@"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
    "$SONVISTA_WINE" "$@" >"$out" 2>&1
    rc=$?
    if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ "$attempt" = 2 ]; then
        break
    fi
    echo "wine-run: the program ended at start without output (exit $rc); starting it again" >&2
done
cat "$out"
exit "$rc"
