#!/bin/sh
# make run: starts the mixer application of the win64 tree under Wine (inside with-wine.sh).
# run-mixer.sh PREFIX PROGRAM
set -u
here=$(dirname "$0")
prefix=$1
app=$2
. "$here/../cmake/wine-env.sh"
sonvista_wine_prefix "$prefix"

# Wine on a virtual X display renders Direct2D into child windows offscreen and never shows it
# (the mixer view is one): a first start draws with GDI. A preferences file already there is left
# as it is. ("Plus3db" at its default marks the file as holding preferences.)
settings="$prefix/drive_c/users/$(id -un)/AppData/Local/SonvistaFX"
prefs="$settings/korvan.sonvista.preferences.xml"
if [ ! -e "$prefs" ]; then
    mkdir -p "$settings" &&
        printf '\t<Preferences>\r\n\t\t<Preferences>\r\n\t\t\t<val e="UseD2D" v="0"/>\r\n\t\t\t<val e="Plus3db" v="1"/>\r\n\t\t</Preferences>\r\n\t</Preferences>\r\n' >"$prefs"
fi
exec "$here/../cmake/wine-run.sh" "$prefix" "$app"
