#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing.
# Never the 32-bit Wine: on these machines it replaces the loader and breaks 64-bit programs.
set -eu
packages="cmake ninja-build g++ make googletest libbenchmark-dev
g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 fonts-wine fonts-liberation
xvfb liblo-tools libfreetype-dev fonts-dejavu-core fonts-dejavu-extra clang
libclang-rt-14-dev libpugixml-dev xdotool imagemagick"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
