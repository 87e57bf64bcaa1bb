#!/bin/sh
# cmake --install into a temporary prefix gives a program with its help pages where Linux keeps
# documentation, a desktop entry and an icon; the installed program starts (offscreen) from
# another folder and keeps its projects in the user's configuration folder, or in the folder
# named by --config-dir.
set -e
BUILD="$1"
PREFIX="$(mktemp -d)"
WORK="$(mktemp -d)"
trap 'rm -rf "$PREFIX" "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/webkiste bin/webkiste-fenster share/webkiste/doc/index.html share/webkiste/doc/hauptfenster-gross.html \
         share/webkiste/doc/hauptfenster.png \
         share/applications/webkiste.desktop share/icons/hicolor/scalable/apps/webkiste.svg; do
  [ -e "$PREFIX/$f" ] || { echo "fehlt: $f"; exit 1; }
done
[ ! -e "$PREFIX/bin/doc" ] || { echo "Hilfe noch in bin/doc"; exit 1; }

# Still running after three seconds (timeout's 124) means it started and waited for the user.
started() {
  status=0
  (cd "$WORK/start" && env -u XDG_CONFIG_HOME HOME="$WORK/home" QT_QPA_PLATFORM=offscreen \
     timeout 3 "$PREFIX/bin/webkiste" "$@") || status=$?
  [ "$status" -eq 124 ] || { echo "das installierte Programm endete mit $status"; exit 1; }
}
mkdir -p "$WORK/start" "$WORK/home"
started
[ -f "$WORK/home/.config/Webkiste/server.ifo" ] || { echo "server.ifo nicht in ~/.config/Webkiste"; exit 1; }
[ ! -e "$WORK/start/server.ifo" ] || { echo "server.ifo im Startordner angelegt"; exit 1; }
started --config-dir "$WORK/eigen"
[ -f "$WORK/eigen/server.ifo" ] || { echo "server.ifo nicht im Ordner von --config-dir"; exit 1; }
# A command needs no display: no DISPLAY, no Qt platform.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/webkiste" --help | grep -q "Rückgabewerte" \
  || { echo "webkiste --help ohne Bildschirm fehlgeschlagen"; exit 1; }
echo "installiert und gestartet"
