#!/bin/bash
# The Windows executable as a player uses it, under wine on the test
# session's display: the window (title, 640 x 480 client area, centred), the
# name screen drawn with the login name in its entry, typing a name and "OK"
# showing the main menu, the audio message once without a sound device,
# "Quit game" ending with status 0, a name argument starting at the main menu,
# and returning to the menus by starting itself anew.
#
# Env: BUILD (the Windows build directory, with rootbrawl.exe, res/ and the
# session started by wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
GAME="$BUILD/rootbrawl.exe"
TITLE='Rootbrawl ~ //ostbitkrew'
T=$(mktemp -d)
GPID=""
cleanup() {
  [ -n "$GPID" ] && kill "$GPID" 2>/dev/null
  # a game restarted by the game is not our child: end it by its window's process
  for w in $(xdotool search --name "^$TITLE\$" 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) && kill "$p" 2>/dev/null
  done
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "game.sh: FAIL: $*" >&2
  [ -f "$T/shot.png" ] && cp "$T/shot.png" "$BUILD/win-game-fail.png" && echo "game.sh: screenshot in $BUILD/win-game-fail.png" >&2
  [ -f "$T/game.log" ] && sed 's/^/  game: /' "$T/game.log" >&2
  exit 1
}

# The game's window, waited for (120 s: wine under qemu starts slowly, more so
# on a busy machine); sets W and WPID (its process). OLDPID, when given, is
# the process of a window that no longer counts: its process ends, and the
# X server may hand the same window id to the next process's window.
find_window() {
  W=""; WPID=""
  local p
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null); do
      p=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
      [ "$p" != "${1:-}" ] && W=$w && WPID=$p
    done
    [ -n "$W" ] && return 0
    sleep 0.2
  done
  fail "no game window"
}
focus() {
  xdotool mousemove --window "$W" 320 240
  xdotool windowfocus --sync "$W" 2>/dev/null
}
# start [VAR=value...] [-- arguments]: the game in the session's namespace; sets GPID.
start() {
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  in_netns env "${envs[@]}" wine "$BUILD/exit_status.exe" "$GAME" "$@" >"$T/game.log" 2>&1 </dev/null &
  GPID=$!
}
shot() { rm -f "$T/shot.png"; timeout 20 import -window "$W" "$T/shot.png" 2>/dev/null || fail "no screenshot of window $W"; }
pixel() { convert "$T/shot.png" -format "%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]" -crop "1x1+$1+$2" info:; }
darkest() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:; }
PANE=221,221,205
CLEAR=127,127,127
expect_pixel() { local got; got=$(pixel "$1" "$2"); [ "$got" = "$3" ] || fail "$4: pixel ($1,$2) is $got, expected $3"; }
expect_text() { local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -lt 100 ] || fail "$5: no text in ${3}x${4}+$1+$2"; }
expect_no_text() { local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -gt 180 ] || fail "$5: marks in ${3}x${4}+$1+$2"; }
# Waits (up to 60 s) until the pixel has the colour.
wait_screen() {
  for _ in $(seq 300); do
    shot
    [ "$(pixel "$1" "$2")" = "$3" ] && return 0
    sleep 0.2
  done
  fail "$4: pixel ($1,$2) never became $3"
}
click() {
  xdotool mousemove --window "$W" "$1" "$2"; sleep 0.2
  xdotool mousedown 1; sleep 0.4; xdotool mouseup 1; sleep 0.2
}
# Waits (up to 60 s) for the game to end; the status Windows reports for it in RC.
wait_end() {
  for _ in $(seq 300); do kill -0 "$GPID" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$GPID" 2>/dev/null && fail "$1: the game did not end"
  wait "$GPID"; GPID=""
  RC=$(tr -d '\r' <"$T/game.log" | sed -n 's/^exit status //p' | tail -1)
}

# ---- name screen: window, title, client size and place, the pane, the login name
start
find_window
geo=$(xwininfo -id "$W")
grep -q 'Width: 640$' <<<"$geo" || fail "client width: $geo"
grep -q 'Height: 480$' <<<"$geo" || fail "client height: $geo"
# the outer window is centred on the 1024 x 768 screen: the client area
# starts one border and one caption below and right of (192, 144)
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")
[ "$x" -ge 192 ] && [ "$x" -le 200 ] && [ "$y" -ge 144 ] && [ "$y" -le 180 ] || fail "window not centred: client at $x,$y"
focus
# the first frame is drawn before the clear colour is set: wait for the second
wait_screen 115 240 $CLEAR "name screen left of the pane"
wait_screen 125 300 $PANE "name screen"
expect_pixel 320 160 $CLEAR "name screen above the pane"
expect_text 230 195 180 25 "title \"Enter a name\""
# wine gives USERNAME the Unix account's name, whatever the environment says
expect_text 127 250 20 13 "entry holding the login name"
expect_text 135 282 20 15 "button \"OK\""

# ---- a typed name and "OK": the main menu
xdotool key --delay 150 BackSpace BackSpace BackSpace
xdotool type --delay 150 'Zed'
sleep 0.3
click 147 291
wait_screen 20 20 $PANE "main menu after OK"
expect_pixel 320 235 $CLEAR "gap between the menu's panes"
expect_pixel 15 300 $PANE "how-to-play pane"
n=$(grep -c 'libTorvid: Unable to open audio' "$T/game.log")
[ "$n" = 1 ] || fail "the audio message appeared $n times"

# ---- "Quit game" ends the game with status 0
click 320 206
wait_end "\"Quit game\""
[ "$RC" = 0 ] || fail "\"Quit game\" ended the game with status $RC"

# ---- a name on the command line: the main menu at once; "Join game", then
# "Back": the game starts itself anew at the main menu and this process ends
# with status 0; the new one ends with "Quit game"
OLD=$WPID
start -- Zed
find_window "$OLD"
focus
wait_screen 320 235 $CLEAR "main menu with a name argument"
wait_screen 20 20 $PANE "main menu with a name argument"
click 320 126
wait_screen 320 235 $PANE "join list"
expect_text 240 20 160 30 "title \"Join game\""
click 44 446
wait_end "returning to the menus"
[ "$RC" = 0 ] || fail "the restarting process ended with status $RC"
OLD=$WPID
find_window "$OLD"
focus
wait_screen 320 235 $CLEAR "main menu of the restarted game"
wait_screen 20 20 $PANE "main menu of the restarted game"
click 320 206
for _ in $(seq 300); do
  [ -z "$(xdotool search --name "^$TITLE\$" 2>/dev/null)" ] && break
  sleep 0.2
done
[ -z "$(xdotool search --name "^$TITLE\$" 2>/dev/null)" ] || fail "the restarted game did not quit"
echo "game.sh: all checks passed"
