#!/bin/sh
# cmake --install into a temporary prefix gives a program with its help beside it, a desktop
# entry and an icon, and the installed program starts (offscreen) from another folder.
set -e
BUILD="$1"
PREFIX="$(mktemp -d)"
WORK="$(mktemp -d)"
trap 'rm -rf "$PREFIX" "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/webkiste bin/doc/index.html bin/doc/hauptfenster.png share/applications/webkiste.desktop \
         share/icons/hicolor/scalable/apps/webkiste.svg; do
  [ -e "$PREFIX/$f" ] || { echo "fehlt: $f"; exit 1; }
done
cd "$WORK"
XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=offscreen timeout 3 "$PREFIX/bin/webkiste" && status=0 || status=$?
# Still running after three seconds (timeout's 124) means it started and waited for the user.
[ "$status" -eq 124 ] || { echo "das installierte Programm endete mit $status"; exit 1; }
[ -f "$WORK/server.ifo" ] || { echo "server.ifo nicht im Startordner angelegt"; exit 1; }
echo "installiert und gestartet"
