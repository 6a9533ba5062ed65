#!/bin/sh
# The mixer application's window as the X display shows it: SonvistaFX.exe on two simulated
# devices, its window found by its title with xdotool and saved with ImageMagick's import, then
# ended through its tray menu's Exit; no process of it may be left.
# app_window_e2e.sh WINE_RUN PREFIX SONVISTAFX_EXE TRAY_EXIT_EXE OUTPUT_DIR
set -u
wine_run=$1
prefix=$2
app=$3
tray_exit=$4
out=$5

fail() {
    echo "app_window_e2e: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}

command -v xdotool >/dev/null || fail "xdotool is missing"
command -v import >/dev/null || fail "import (ImageMagick) is missing"

SONVISTA_SIMULATE=5,3 "$wine_run" "$prefix" "$app" &
pid=$!

window=""
for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name "^Korvan Sonvista FX: " 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || fail "no window titled \"Korvan Sonvista FX: ...\" appeared"
echo "app_window_e2e: window $window: $(xdotool getwindowname "$window")"
count=$(xdotool search --onlyvisible --name "^Korvan Sonvista FX: " | wc -l)
[ "$count" -eq 1 ] || fail "expected one mixer window, found $count"
import -window "$window" "$out/appshell_xwindow.png" || fail "import could not save the window"

"$wine_run" "$prefix" "$tray_exit" || fail "no tray window to choose Exit from"
for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Exit"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "the program ended with $rc"
# Processes of this very program file, by its Unix path or by the path Wine shows.
windows_path="Z:$(printf '%s' "$app" | tr '/' '\\')"
left() {
    ps -eo pid,args | grep -F -e "$app" -e "$windows_path" | grep -v -e grep -e app_window_e2e
}
for _ in $(seq 1 20); do
    [ -z "$(left)" ] && break
    sleep 0.5
done
[ -z "$(left)" ] || fail "a process of the program is left: $(left)"
echo "app_window_e2e: ended cleanly"
