#!/bin/sh
# Start and exit of SonvistaFX.exe on three simulated devices, beside an empty Windows program
# under the same Wine, as a user sees them:
#   start: from starting the process to its first window shown on the X display (xdotool);
#   exit:  from the exit command (the tray menu's Exit, posted by tray_exit.exe; WM_CLOSE for the
#          empty program, posted by "empty_window.exe close") being delivered to the end of the
#          process.
# Each figure is the median of RUNS runs (default 5), in seconds. Every mixer run starts without
# stored windows and preferences, so it shows its window as a first start does; it is measured
# with each drawing layer (Direct2D, the default, and GDI), on the devices of SONVISTA_SIMULATE
# (default 5,3,1).
#
# Both are measured twice: with Wine's default handling of windows, which waits up to 2 s at
# every hidden or destroyed window for a window manager the virtual display does not have, and
# with Wine's "Managed" setting off (as a display without a window manager wants). The setting
# is put back as it was afterwards.
#
#   cmake/with-wine.sh $PWD/build/win64/wineprefix tests/appshell/startup_bench.sh build/win64 [RUNS]
set -u
build=$(cd "$1" && pwd)
runs=${2:-5}
drawing=Direct2D
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../cmake/wine-run.sh"
prefix="$build/wineprefix"
app="$build/mixer/app/SonvistaFX.exe"
tray_exit="$build/tests/appshell/tray_exit.exe"
empty="$build/tests/appshell/empty_window.exe"
settings="$prefix/drive_c/users/$(id -un)/AppData/Local/SonvistaFX"
devices=${SONVISTA_SIMULATE:-5,3,1}
export SONVISTA_SIMULATE="$devices"

now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", $2 - $1 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run: prints "START EXIT". $1 the window title pattern, then the program and its arguments;
# the exit command is in $exit_cmd.
measure() {
    pattern=$1
    shift
    t0=$(now)
    "$wine_run" "$prefix" "$@" >/dev/null 2>&1 &
    pid=$!
    shown=""
    for _ in $(seq 1 3000); do
        if xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; then
            shown=$(now)
            break
        fi
        sleep 0.01
    done
    [ -n "$shown" ] || { echo "startup_bench: no window \"$pattern\"" >&2; kill "$pid"; return 1; }
    sleep 1
    $exit_cmd >/dev/null 2>&1 || { echo "startup_bench: exit command failed" >&2; return 1; }
    posted=$(now)
    wait "$pid"
    ended=$(now)
    echo "$(elapsed "$t0" "$shown") $(elapsed "$posted" "$ended")"
}

run_series() {
    name=$1
    shift
    : >"/tmp/startup_bench.$$"
    i=0
    while [ "$i" -lt "$runs" ]; do
        if [ "$name" != "  empty program" ]; then
            rm -f "$settings"/last.*.xml "$settings"/korvan.sonvista.*.xml
            # The drawing layer as the preference chooses it (the default is Direct2D).
            [ "$drawing" = GDI ] && mkdir -p "$settings" && printf '\t<Preferences>\r\n\t\t<Preferences>\r\n\t\t\t<val e="UseD2D" v="0"/>\r\n\t\t\t<val e="Plus3db" v="1"/>\r\n\t\t</Preferences>\r\n\t</Preferences>\r\n' >"$settings/korvan.sonvista.preferences.xml"
        fi
        measure "$@" >>"/tmp/startup_bench.$$" || exit 1
        i=$((i + 1))
    done
    start=$(cut -d' ' -f1 "/tmp/startup_bench.$$" | median)
    stop=$(cut -d' ' -f2 "/tmp/startup_bench.$$" | median)
    printf '%-28s start %6.3f s   exit %6.3f s   (median of %d)\n' "$name" "$start" "$stop" "$runs"
    rm -f "/tmp/startup_bench.$$"
}

. "$here/../../cmake/wine-env.sh"
export WINEPREFIX="$prefix"
x11_key='HKCU\Software\Wine\X11 Driver'
managed=$("$SONVISTA_WINE" reg query "$x11_key" /v Managed 2>/dev/null | awk '/Managed/ { print $3 }' | tr -d '\r')
# Wine's own processes (the desktop with its notification area) read the setting when they
# start: the session is started anew with it.
set_managed() {
    if [ -n "$1" ]; then
        "$SONVISTA_WINE" reg add "$x11_key" /v Managed /d "$1" /f >/dev/null 2>&1
    else
        "$SONVISTA_WINE" reg delete "$x11_key" /v Managed /f >/dev/null 2>&1
    fi
    "$SONVISTA_WINESERVER" -k
    "$SONVISTA_WINESERVER" -w
    "$SONVISTA_WINESERVER" -p
    sonvista_wine_services
}
trap 'set_managed "$managed"' EXIT

for setting in default N; do
    if [ "$setting" = default ]; then
        set_managed ""
        echo "Wine's default window handling (waits for a window manager):"
    else
        set_managed N
        echo "Wine's \"Managed\" setting off:"
    fi
    # A first start of each program warms the Wine server and the file cache alike.
    exit_cmd="$wine_run $prefix $empty close"
    measure "^Sonvista Empty Window$" "$empty" >/dev/null || exit 1
    run_series "  empty program" "^Sonvista Empty Window$" "$empty"
    exit_cmd="$wine_run $prefix $tray_exit"
    for drawing in Direct2D GDI; do
        run_series "  SonvistaFX, $drawing" "^Korvan Sonvista FX: " "$app"
    done
done
