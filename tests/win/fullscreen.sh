#!/bin/bash
# Full screen asked for on a display that refuses the mode (the session's
# 1024 x 768 screen has no 640 x 480 mode), with the Windows executable as a
# player starts it ("-fs"): the warning, then a centred window of 640 x 480,
# and the game knows it runs in a window. So when going back to the menus
# cannot start the game anew (its executable is gone), the game carries on
# in its window, where a full-screen game would have to end with status 1.
#
# Env: BUILD (the Windows build directory, with rootbrawl.exe, exit_status.exe,
# res/ and the session started by wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
TITLE='Rootbrawl ~ //ostbitkrew'
T=$(mktemp -d)
GPID=""
cleanup() {
  [ -n "$GPID" ] && kill "$GPID" 2>/dev/null
  for w in $(xdotool search --name "^$TITLE\$" 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) && kill "$p" 2>/dev/null
  done
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "fullscreen.sh: FAIL: $*" >&2
  [ -f "$T/game.log" ] && sed 's/^/  game: /' "$T/game.log" >&2
  exit 1
}
shot() { rm -f "$T/shot.png"; timeout 20 import -window "$W" "$T/shot.png" 2>/dev/null || fail "no screenshot of window $W"; }
pixel() { convert "$T/shot.png" -format "%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]" -crop "1x1+$1+$2" info:; }
# Waits (up to 60 s) until the pixel has the colour.
wait_screen() {
  for _ in $(seq 300); do
    shot
    [ "$(pixel "$1" "$2")" = "$3" ] && return 0
    kill -0 "$GPID" 2>/dev/null || fail "$4: the game ended"
    sleep 0.2
  done
  fail "$4: pixel ($1,$2) never became $3"
}
click() {
  xdotool mousemove --window "$W" "$1" "$2"; sleep 0.2
  xdotool mousedown 1; sleep 0.4; xdotool mouseup 1; sleep 0.2
}
PANE=221,221,205
CLEAR=127,127,127

# A game directory of its own, so that its executable can be taken away.
mkdir "$T/game"
cp "$BUILD/rootbrawl.exe" "$T/game/"
ln -s "$(readlink -f "$BUILD/res")" "$T/game/res"
in_netns wine "$BUILD/exit_status.exe" "$T/game/rootbrawl.exe" -fs >"$T/game.log" 2>&1 </dev/null &
GPID=$!
W=""
for _ in $(seq 600); do
  W=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -1)
  [ -n "$W" ] && break
  kill -0 "$GPID" 2>/dev/null || fail "the game ended before its window opened"
  sleep 0.2
done
[ -n "$W" ] || fail "no game window"
tr -d '\r' <"$T/game.log" | grep -qx 'WARNING: Unable to enter fullscreen, will run in a window..' ||
  fail "no full-screen warning"
geo=$(xwininfo -id "$W")
grep -q 'Width: 640$' <<<"$geo" && grep -q 'Height: 480$' <<<"$geo" || fail "client size: $geo"
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")
[ "$x" -ge 192 ] && [ "$x" -le 200 ] && [ "$y" -ge 144 ] && [ "$y" -le 180 ] || fail "window not centred: client at $x,$y"
xdotool mousemove --window "$W" 320 240
xdotool windowfocus --sync "$W" 2>/dev/null

# "-fs" is also the name: the main menu. "Join game", then "Back" with the
# executable gone: the restart fails and the join list stays on screen.
wait_screen 320 235 $CLEAR "main menu"
wait_screen 20 20 $PANE "main menu"
click 320 126
wait_screen 320 235 $PANE "join list"
rm "$T/game/rootbrawl.exe"
click 44 446
for _ in $(seq 25); do
  grep -q 'Unable to restart' "$T/game.log" && break
  kill -0 "$GPID" 2>/dev/null || break
  sleep 0.2
done
sleep 1
kill -0 "$GPID" 2>/dev/null || fail "the game ended when it could not start itself anew (it runs in a window)"
shot
[ "$(pixel 320 235)" = $PANE ] || fail "the join list is no longer on screen"
# It still answers: "Back" again, and the window stays.
click 44 446
sleep 1
kill -0 "$GPID" 2>/dev/null || fail "the game ended on a second \"Back\""
echo "fullscreen.sh: all checks passed"
