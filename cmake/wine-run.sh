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
exec "$SONVISTA_WINE" "$@"
