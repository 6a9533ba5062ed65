# Shared by wine-run.sh and with-wine.sh: which Wine to run and how to make a prefix.
# Sourced, not run.

# The 64-bit loader directly: the "wine" wrapper looks for a 32-bit Wine first and complains
# on every start when there is none (these machines must never have one).
if [ -z "${SONVISTA_WINE:-}" ]; then
    if [ -x /usr/lib/wine/wine64 ]; then
        SONVISTA_WINE=/usr/lib/wine/wine64
    else
        SONVISTA_WINE=$(command -v wine64 || command -v wine)
    fi
fi
if [ -z "${SONVISTA_WINESERVER:-}" ]; then
    if [ -x /usr/lib/wine/wineserver ]; then
        SONVISTA_WINESERVER=/usr/lib/wine/wineserver
    else
        SONVISTA_WINESERVER=$(command -v wineserver)
    fi
fi
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and asking for them would stall a headless start.
export WINEDLLOVERRIDES="mscoree=;mshtml="

# sonvista_wine_prefix DIR: makes DIR a ready Wine prefix once; concurrent callers wait for the
# first. A prefix that is still being created would fail the programs started in it.
sonvista_wine_prefix() {
    export WINEPREFIX="$1"
    [ -f "$WINEPREFIX/.sonvista-ready" ] && return 0
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.sonvista-ready" ]; then
            "$SONVISTA_WINE" wineboot -i >/dev/null 2>&1
            "$SONVISTA_WINESERVER" -w
            touch "$WINEPREFIX/.sonvista-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

# sonvista_wine_services: starts Wine's own background processes (services, device manager,
# desktop) with their output going nowhere. Started by a test program instead, they would
# inherit its output pipe and keep whoever reads it (CTest) waiting until the server ends.
sonvista_wine_services() {
    "$SONVISTA_WINE" cmd /c exit </dev/null >/dev/null 2>&1
}
