#!/usr/bin/env bash
# Pictures of the desktop program for a person to look at: the main window
# right after start, and the tray menu after the window has hidden itself.
#   bash scripts/desktop-screenshots.sh OUT_DIR [BUILD_DIR]
# Runs a virtual X display (Xvfb) with a small system tray (trayer), starts
# vorlin_svc as the desktop program in a temporary application folder and
# writes window.png, tray-menu.png and tray-tip.png into OUT_DIR. Needs xvfb, trayer,
# xdotool and graphicsmagick (scripts/install-deps.sh test).
set -euo pipefail

out_dir=${1:?usage: $0 OUT_DIR [BUILD_DIR]}
build_dir=${2:-build}
svc="$build_dir/server/vorlin_svc"
[ -x "$svc" ] || { echo "desktop-screenshots: $svc is missing; build vorlin_svc first" >&2; exit 1; }
for tool in Xvfb trayer xdotool gm; do
  command -v "$tool" >/dev/null || { echo "desktop-screenshots: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

home=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# A free port for the server, so that the tip tells where it runs.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[OPTIONS]\nPort=%s\nSSLPort=0\nDOCROOT=.\nIPALLOW=*\nLogRequests=0\n' "$port" >"$home/vorlin.ini"

# A display number that no other X server uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
  --transparent false --tint 0xd0d0d0 >/dev/null 2>&1 &
pids+=($!)
# The tray's panel, where the icon sits.
tray=$(xdotool search --sync --name '^panel$' | head -n 1)

"$svc" --home "$home" >"$home/stdout.txt" 2>"$home/stderr.txt" &
pids+=($!)
# The main window's caption is the title and the version; the tray icon's
# own window carries the title alone.
caption='^Vorlin WEB Server [0-9]'
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$caption" | head -n 1) || {
  echo "desktop-screenshots: the window did not appear" >&2
  cat "$home/stdout.txt" "$home/stderr.txt" >&2
  exit 1
}
# The window hides itself two seconds after start.
gm import -window root "$out_dir/window.png"

for _ in $(seq 100); do
  xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 || break
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 1
gm import -window root "$out_dir/tray-menu.png"
xdotool key Escape

# The tip shows after the pointer has rested on the icon.
xdotool mousemove $((X + WIDTH / 2 - 3)) $((Y + HEIGHT / 2 + 2))
sleep 2
gm import -window root "$out_dir/tray-tip.png"

echo "desktop-screenshots: wrote window.png, tray-menu.png and tray-tip.png into $out_dir (window $window)"
