#!/bin/sh
# The mixer application as the X display and the simulated drivers see it: SonvistaFX.exe on two
# simulated devices (a Pocketra and a Brisanta QR).
#   1. A last-state file placed in the settings folder before the start, with a send away from
#      its default, is loaded: its gain reaches the simulated driver. The one mixer window is
#      found by its title with xdotool and saved with ImageMagick's import; the program is ended
#      through its tray menu's Exit; the last-state file is written back with the same value and
#      the window's section, and the preferences file is written.
#   2. The second start reopens that window hidden; a log-off (WM_QUERYENDSESSION, then
#      WM_ENDSESSION) ends it.
# After each run no process of the program may be left.
# app_window_e2e.sh WINE_RUN PREFIX SONVISTAFX_EXE TRAY_EXIT_EXE OUTPUT_DIR
set -u
wine_run=$1
prefix=$2
app=$3
tray_exit=$4
out=$5

pid=""
test_name=app_window_e2e
. "$(dirname "$0")/program_run.sh"

command -v xdotool >/dev/null || fail "xdotool is missing"
command -v import >/dev/null || fail "import (ImageMagick) is missing"

# The settings folder: the local application-data folder of the prefix's user.
settings="$prefix/drive_c/users/$(id -un)/AppData/Local/SonvistaFX"
mkdir -p "$settings" || fail "cannot make $settings"
rm -f "$settings"/last.*.xml "$settings/korvan.sonvista.default.xml"
state="$settings/last.Pocketra1.xml"
gains="$out/app_window_e2e_gains.txt"

# Direct2D's frames do not reach this virtual display: the window is drawn with GDI. ("Plus3db"
# marks a file that holds the preferences; without it they would come from the registry.)
prefs="$settings/korvan.sonvista.preferences.xml"
printf '\t<Preferences>\r\n\t\t<Preferences>\r\n\t\t\t<val e="UseD2D" v="0"/>\r\n\t\t\t<val e="Plus3db" v="1"/>\r\n\t\t</Preferences>\r\n\t</Preferences>\r\n' >"$prefs"
# Input 1 sent to output 1 at -10 dB (the reset leaves every send off).
printf '\t<Pocketra1>\r\n\t\t<General>\r\n\t\t\t<val e="Version" v="1200"/>\r\n\t\t</General>\r\n\t\t<Mixer>\r\n\t\t\t<val e="Slider 02 00" v="-10.00,-65.00,-65.00,-65.00,-65.00,-65.00,-65.00,-65.00,-65.00,"/>\r\n\t\t</Mixer>\r\n\t</Pocketra1>\r\n' >"$state"

# ---- 1. Placed state, visible window, tray Exit
rm -f "$gains"
SONVISTA_SIMULATE=5,3 SONVISTA_SIM_GAINS_FILE="$gains" "$wine_run" "$prefix" "$app" &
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
sleep 1
import -window "$window" "$out/appshell_xwindow.png" || fail "import could not save the window"
# The mixer view's strips (faders, meters, names) give the picture many colours; an empty view
# has a handful.
colours=$(convert "$out/appshell_xwindow.png" -format %k info: 2>/dev/null || echo 0)
[ "$colours" -gt 200 ] || fail "the window shows no channel strips ($colours colours)"

"$wine_run" "$prefix" "$tray_exit" || fail "no tray window to choose Exit from"
ends_cleanly "Exit"

# The send reached the Pocketra's driver: 32768 * 10^(-10/20), or 3 dB less on each side of a
# stereo output.
[ -s "$gains" ] || fail "the simulated drivers wrote no gains to $gains"
awk '$1 == "gain" && $2 == 0 && $3 == "cell" && (($5 > 10259 && $5 < 10466) || ($5 > 7254 && $5 < 7400)) { found = 1 }
     END { exit found ? 0 : 1 }' "$gains" ||
    fail "the placed send's gain did not reach the simulated driver: $(grep '^gain 0 cell' "$gains" | head -n 5)"
echo "app_window_e2e: the placed send reached the driver"

grep -q '<val e="Slider 02 00" v="-10.00,' "$state" ||
    fail "the send was not written back: $(grep 'Slider 02 00' "$state")"
grep -q '"FSCntOVR"' "$prefs" && grep -q '<val e="UseD2D" v="0"/>' "$prefs" ||
    fail "the preferences file was not written whole: $(cat "$prefs")"
grep -q "Frame" "$settings"/last.*.xml || fail "no device state holds the window's section"
echo "app_window_e2e: state written back with the same send and the window"

# ---- 2. Windows reopened hidden; the session ends
SONVISTA_SIMULATE=5,3 "$wine_run" "$prefix" "$app" &
pid=$!
"$wine_run" "$prefix" "$tray_exit" session-end || fail "the session end was not delivered"
ends_cleanly "the session end"
grep -q '<val e="Slider 02 00" v="-10.00,' "$state" || fail "the session end lost the send"
echo "app_window_e2e: ended cleanly"
