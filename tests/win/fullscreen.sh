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
. "$SRC/tests/win/wine-game"

# A game directory of its own, so that its executable can be taken away.
mkdir "$T/game"
cp "$BUILD/rootbrawl.exe" "$T/game/"
ln -s "$(readlink -f "$BUILD/res")" "$T/game/res"
GAME=$T/game/rootbrawl.exe
wgame_start game -- -fs
WATCH=$GPID
find_window
tr -d '\r' <"$T/game.log" | grep -qx 'WARNING: Unable to enter fullscreen, will run in a window..' ||
  fail "no full-screen warning"
expect_client 640 480
focus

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
