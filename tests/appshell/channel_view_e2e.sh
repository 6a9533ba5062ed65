#!/bin/sh
# The mixer view as a user meets it: SonvistaFX.exe on one simulated Pocketra, its mixer window
# on the virtual display, at 100 % and again at 200 %. In each run:
#   1. the fader of the first input strip (AN 1, its send to the first output pair off) is
#      dragged up with xdotool: the strip's fader is redrawn, and at exit the simulated driver
#      holds a gain above 0 for AN 1 to the first output;
#   2. the mute button of the second input strip (AN 2, sent at -10 dB by the placed state) is
#      clicked: at exit the driver holds gain 0 for AN 2 and the state file the mute;
#   3. an OSC fader message from liblo's oscsend (OSC switched on, with its port, in the placed
#      state file) moves the third input strip (AS 1/2): the screen changes within the strip's
#      fader, and at exit the state file and the driver hold the level the message asked for.
# Where the controls are on the screen comes from the view's own layout (channel_view_locate,
# run under the same Wine server against the window's view pane). Screenshots of the whole
# screen before and after each step, and the state file each run left, are saved next to the
# test results.
# channel_view_e2e.sh WINE_RUN PREFIX SONVISTAFX_EXE TRAY_EXIT_EXE LOCATE_EXE OUTPUT_DIR
set -u
wine_run=$1
prefix=$2
app=$3
tray_exit=$4
locate=$5
out=$6

pid=""
test_name=channel_view_e2e
. "$(dirname "$0")/program_run.sh"

command -v xdotool >/dev/null || fail "xdotool is missing"
command -v import >/dev/null || fail "import (ImageMagick) is missing"
command -v oscsend >/dev/null || fail "oscsend (liblo-tools) is missing"

settings="$prefix/drive_c/users/$(id -un)/AppData/Local/SonvistaFX"
mkdir -p "$settings" || fail "cannot make $settings"
state="$settings/last.Pocketra1.xml"
prefs="$settings/korvan.sonvista.preferences.xml"
defaults="$settings/korvan.sonvista.default.xml"
# A port of its own, so a test of another tree running at the same time does not answer.
port=$((20000 + $$ % 20000))

# The part of a screenshot inside a box: crop FILE X Y W H OUT.
crop() {
    convert "$1" -crop "$4x$5+$2+$3" +repage "$6" || fail "cannot crop $1"
}
# The number of pixels that differ between two pictures of the same size.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'
}
shot() {
    import -window root "$1" || fail "import could not save the screen"
}

# Takes screenshots until the box X Y W H differs from REFERENCE (a crop of that box), up to
# about 20 s: prints the number of differing pixels (0 when it never changed). The last
# screenshot is left in FILE.
wait_for_change() {
    file=$1 reference=$2
    shift 2
    n=0
    for _ in $(seq 1 40); do
        shot "$file"
        crop "$file" "$@" "$file.box.png"
        n=$(differing "$reference" "$file.box.png")
        [ "$n" -gt 0 ] && break
        sleep 0.5
    done
    rm -f "$file.box.png"
    echo "$n"
}

# Saves in REFERENCE the box X Y W H of the screen once two screenshots a moment apart agree on
# it, so that a change seen later is the program's answer to what the test did, not a meter or a
# redraw still under way; FILE keeps the screenshot.
steady_box() {
    file=$1 reference=$2
    shift 2
    for _ in $(seq 1 20); do
        shot "$file"
        crop "$file" "$@" "$reference"
        sleep 0.3
        shot "$file.again.png"
        crop "$file.again.png" "$@" "$file.box.png"
        n=$(differing "$reference" "$file.box.png")
        rm -f "$file.again.png" "$file.box.png"
        [ "$n" -eq 0 ] && return 0
    done
    fail "the box $* of the screen does not hold still"
}

# The gain the simulated Pocketra received at a cell; empty when none.
cell_gain() {
    awk -v c="$2" '$1 == "gain" && $2 == 0 && $3 == "cell" && $4 == c { g = $5 } END { print g }' "$1"
}
# One value of a channel's record in the state file: the first of its list.
state_value() {
    sed -n "s/.*<val e=\"$1\" v=\"\([^,\"]*\).*/\1/p" "$state" | head -n 1
}

# The level an OSC fader position asks for (the remote's fader curve).
osc_db() {
    awk -v x="$1" 'BEGIN { p = 1024 * x
        if (p >= 649) print 0.03208556026 * p - 26.8235302
        else print 0.14973262 * p - 0.0000906372006 * p * p - 65 }'
}

# One run at a zoom set: ZOOM (0 or 2) and the window's scale type as stored (2 or 4).
run_at() {
    zoom=$1
    scale=$2
    tag="channel_view_z$zoom"
    gains="$out/${tag}_gains.txt"
    rm -f "$settings"/last.*.xml "$defaults" "$gains" "$out/$tag"_*.png
    # The window is drawn with GDI: Direct2D's frames do not reach this virtual display.
    printf '\t<Preferences>\r\n\t\t<Preferences>\r\n\t\t\t<val e="UseD2D" v="0"/>\r\n\t\t\t<val e="Plus3db" v="1"/>\r\n\t\t</Preferences>\r\n\t</Preferences>\r\n' >"$prefs"
    # A first window of a kind opens with the zoom stored for new windows.
    printf '\t<Default0>\r\n\t\t<Window>\r\n\t\t\t<val e="ScaleType" v="%s"/>\r\n\t\t</Window>\r\n\t</Default0>\r\n' "$scale" >"$defaults"
    # OSC on, slot 0 listening on our port (no peer host: input from anyone, feedback to no
    # one); AN 2 sent to the first output pair at -10 dB, every other send off.
    sends="-10.00,-10.00,-10.00,-10.00,-10.00,-10.00,-10.00,-10.00,-10.00,"
    printf '\t<Pocketra1>\r\n\t\t<General>\r\n\t\t\t<val e="Version" v="1200"/>\r\n\t\t\t<val e="OSCEnabled" v="1"/>\r\n\t\t\t<val e="OSCOwnPort" v="%s"/>\r\n\t\t\t<val e="OSCRemoteHost" v=""/>\r\n\t\t</General>\r\n\t\t<Mixer>\r\n\t\t\t<val e="Slider 02 01" v="%s"/>\r\n\t\t</Mixer>\r\n\t</Pocketra1>\r\n' "$port" "$sends" >"$state"

    SONVISTA_SIMULATE=5 SONVISTA_SIM_GAINS_FILE="$gains" "$wine_run" "$prefix" "$app" &
    pid=$!

    window=""
    for _ in $(seq 1 120); do
        window=$(xdotool search --onlyvisible --name "^Korvan Sonvista FX: " 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.5
    done
    [ -n "$window" ] || fail "zoom $zoom: no window titled \"Korvan Sonvista FX: ...\" appeared"

    # Input strips 0 (AN 1), 1 (AN 2) and 2 (AS 1/2), as the view lays them out in this window;
    # asked again until the answer holds still (the window may still be fitting its frame).
    places=""
    for _ in $(seq 1 20); do
        now=$("$wine_run" "$prefix" "$locate" 5 "$zoom" 0 0 0 1 0 2 2>/dev/null | tr -d '\r') ||
            now=""
        [ -n "$now" ] && [ "$now" = "$places" ] && break
        places=$now
        sleep 0.5
    done
    [ -n "$now" ] && [ "$now" = "$places" ] || fail "zoom $zoom: the strips are not on the screen"
    echo "channel_view_e2e: zoom $zoom: $(echo "$places" | tr '\n' ';')"
    # The fields are meant to split into the positional parameters.
    # shellcheck disable=SC2046
    set -- $(echo "$places" | awk '$1 == "strip" && $3 == 0 { print $8, $9, $10, $11 }')
    f0x=$1 f0y=$2 f0w=$3 f0h=$4
    # shellcheck disable=SC2046
    set -- $(echo "$places" | awk '$1 == "strip" && $3 == 1 { print $12, $13 }')
    m1x=$1 m1y=$2
    # shellcheck disable=SC2046
    set -- $(echo "$places" | awk '$1 == "strip" && $3 == 2 { print $4, $5, $6, $7, $8, $9, $10, $11 }')
    s2x=$1 s2y=$2 s2w=$3 s2h=$4 f2x=$5 f2y=$6 f2w=$7 f2h=$8
    [ -n "$f0h" ] && [ -n "$m1y" ] && [ -n "$f2h" ] || fail "zoom $zoom: strips missing: $places"

    # The window has drawn its strips when the third strip's box shows them.
    for _ in $(seq 1 40); do
        shot "$out/${tag}_start.png"
        crop "$out/${tag}_start.png" "$s2x" "$s2y" "$s2w" "$s2h" "$out/${tag}_strip2_before.png"
        colours=$(convert "$out/${tag}_start.png" -crop "${s2w}x${s2h}+$s2x+$s2y" -format %k info:)
        [ "$colours" -gt 50 ] && break
        sleep 0.5
    done
    [ "$colours" -gt 50 ] || fail "zoom $zoom: the third input strip is not drawn ($colours colours)"
    steady_box "$out/${tag}_start.png" "$out/${tag}_fader0_before.png" "$f0x" "$f0y" "$f0w" "$f0h"

    # 1. The first strip's fader: pressed in its box, dragged up a third of its height.
    fx=$((f0x + f0w / 2))
    fy=$((f0y + f0h * 3 / 4))
    rise=$((f0h / 3))
    xdotool mousemove "$fx" "$fy" mousedown 1 mousemove "$fx" $((fy - rise / 2)) \
        mousemove "$fx" $((fy - rise)) mouseup 1 || fail "xdotool could not drag"
    n=$(wait_for_change "$out/${tag}_dragged.png" "$out/${tag}_fader0_before.png" \
        "$f0x" "$f0y" "$f0w" "$f0h")
    [ "$n" -gt 0 ] || fail "zoom $zoom: the dragged fader did not move on the screen"
    echo "channel_view_e2e: zoom $zoom: the dragged fader moved ($n pixels)"

    # 2. The second strip's mute button.
    steady_box "$out/${tag}_before_mute.png" "$out/${tag}_mute_before.png" \
        $((m1x - 8)) $((m1y - 5)) 16 10
    xdotool mousemove "$m1x" "$m1y" click 1 || fail "xdotool could not click"
    n=$(wait_for_change "$out/${tag}_muted.png" "$out/${tag}_mute_before.png" \
        $((m1x - 8)) $((m1y - 5)) 16 10)
    [ "$n" -gt 0 ] || fail "zoom $zoom: the mute button did not light"
    # Away from the strips, so the pointer hides nothing of them.
    xdotool mousemove 5 5

    # 3. An OSC fader message for the third strip (strip 3 of the remote's first page).
    steady_box "$out/${tag}_before_osc.png" "$out/${tag}_fader2_before.png" \
        "$f2x" "$f2y" "$f2w" "$f2h"
    oscsend 127.0.0.1 "$port" /1/volume3 f 0.8 || fail "oscsend failed"
    n=$(wait_for_change "$out/${tag}_osc.png" "$out/${tag}_fader2_before.png" \
        "$f2x" "$f2y" "$f2w" "$f2h")
    [ "$n" -gt 0 ] || fail "zoom $zoom: the OSC fader message did not move the strip on the screen"
    crop "$out/${tag}_osc.png" "$s2x" "$s2y" "$s2w" "$s2h" "$out/${tag}_strip2_after.png"
    # Only the addressed strip moved: the first strip's fader is as it was.
    crop "$out/${tag}_before_osc.png" "$f0x" "$f0y" "$f0w" "$f0h" "$out/${tag}_fader0_a.png"
    crop "$out/${tag}_osc.png" "$f0x" "$f0y" "$f0w" "$f0h" "$out/${tag}_fader0_b.png"
    n0=$(differing "$out/${tag}_fader0_a.png" "$out/${tag}_fader0_b.png")
    rm -f "$out/${tag}_fader0_a.png" "$out/${tag}_fader0_b.png"
    [ "$n0" -eq 0 ] || fail "zoom $zoom: the OSC message for the third strip moved the first one"
    echo "channel_view_e2e: zoom $zoom: the OSC message moved the third strip ($n pixels)"
    import -window "$window" "$out/${tag}_window.png" || fail "import could not save the window"

    "$wine_run" "$prefix" "$tray_exit" || fail "no tray window to choose Exit from"
    ends_cleanly "Exit at zoom $zoom" 60

    # What reached the driver: AN 1 (mono, cells 0 and 36 of the first output pair) now sent,
    # AN 2 (cells 1 and 37) muted, AS 1/2 (cells 2 and 39) at the OSC level.
    [ -s "$gains" ] || fail "zoom $zoom: the simulated driver wrote no gains"
    g0=$(cell_gain "$gains" 0)
    g1=$(cell_gain "$gains" 1)
    g2=$(cell_gain "$gains" 2)
    [ -n "$g0" ] && [ "$g0" -gt 0 ] && [ "$g0" -lt 32768 ] ||
        fail "zoom $zoom: the dragged fader's gain did not reach the driver (cell 0: '$g0')"
    [ "$g1" = 0 ] || fail "zoom $zoom: the muted strip still reaches the driver (cell 1: '$g1')"
    want=$(osc_db 0.8)
    awk -v g="$g2" -v db="$want" 'BEGIN { e = 32768 * 10 ^ (db / 20); exit (g > e * 0.98 && g < e * 1.02) ? 0 : 1 }' ||
        fail "zoom $zoom: the OSC level ($want dB) did not reach the driver (cell 2: '$g2')"
    echo "channel_view_e2e: zoom $zoom: driver gains AN 1 $g0, AN 2 $g1, AS 1/2 $g2"

    # What the model kept: the fader, the mute and the OSC level.
    cp "$state" "$out/${tag}_last.Pocketra1.xml"
    s0=$(state_value "Slider 02 00")
    s2=$(state_value "Slider 02 02")
    mute=$(sed -n '/<Inputs>/,/<\/Inputs>/s/.*<val e="Chan Mute 01" v="\([^,"]*\).*/\1/p' "$state" | head -n 1)
    awk -v v="$s0" 'BEGIN { exit (v > -65 && v < 6.1) ? 0 : 1 }' ||
        fail "zoom $zoom: the dragged fader is not in the state ('$s0')"
    # The driver got the fader's level: the mono AN 1 in the middle of the pair, 3 dB less on
    # each side (or the level itself where the pan law leaves it).
    awk -v g="$g0" -v db="$s0" 'BEGIN { a = 32768 * 10 ^ (db / 20); b = 32768 * 10 ^ ((db - 3.0103) / 20)
        exit ((g > a * 0.98 && g < a * 1.02) || (g > b * 0.98 && g < b * 1.02)) ? 0 : 1 }' ||
        fail "zoom $zoom: the driver's gain $g0 is not the dragged fader's $s0 dB"
    awk -v v="$s2" -v db="$want" 'BEGIN { d = v - db; exit (d < 0.02 && d > -0.02) ? 0 : 1 }' ||
        fail "zoom $zoom: the model holds $s2 dB for the OSC fader, not $want"
    awk -v v="$mute" 'BEGIN { exit v > 0.5 ? 0 : 1 }' ||
        fail "zoom $zoom: the mute is not in the state ('$mute')"
    echo "channel_view_e2e: zoom $zoom: state AN 1 $s0 dB, AN 2 muted, AS 1/2 $s2 dB"
}

run_at 0 2
run_at 2 4
# The next test's program starts as a first start does: no stored windows, no zoom for new ones.
rm -f "$settings"/last.*.xml "$defaults"
echo "channel_view_e2e: passed"
