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
. "$SRC/tests/win/wine-game"
# start [VAR=value...] [-- arguments]: the game in the session's namespace; sets GPID.
start() { wgame_start game "$@"; }
expect_pixel() { local got; got=$(pixel "$1" "$2"); [ "$got" = "$3" ] || fail "$4: pixel ($1,$2) is $got, expected $3"; }
expect_text() { local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -lt 100 ] || fail "$5: no text in ${3}x${4}+$1+$2"; }
expect_no_text() { local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -gt 180 ] || fail "$5: marks in ${3}x${4}+$1+$2"; }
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
expect_client 640 480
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
