#!/bin/bash
# Hosting with the Windows executable under wine, in the test session's own
# network namespace (only a loopback): nothing is hosted outside it.
#
#  - "Host game" shows the players screen with the player's name; "Back"
#    starts the game anew, and "Host game" at once again hosts (the last
#    game's connections still linger, and the port must be free for it)
#  - a second game hosting while the first still listens on the port ends
#    with status 1 and "Server failed to open listening socket"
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
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  # a game restarted by the game is not our child: end it by its window's process
  for w in $(xdotool search --name "^$TITLE\$" 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) && kill "$p" 2>/dev/null
  done
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "host.sh: FAIL: $*" >&2
  [ -f "$T/shot.png" ] && cp "$T/shot.png" "$BUILD/win-host-fail.png" && echo "host.sh: screenshot in $BUILD/win-host-fail.png" >&2
  for f in "$T"/*.log; do [ -f "$f" ] && sed "s/^/  $(basename "$f" .log): /" "$f" >&2; done
  exit 1
}

# The newest game window other than those of the given processes; sets W and WPID.
find_window() {
  W=""; WPID=""
  local p w skip
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null); do
      p=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
      skip=""
      for o in "$@"; do [ "$p" = "$o" ] && skip=1; done
      [ -z "$skip" ] && W=$w && WPID=$p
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
start() { # log name
  in_netns wine "$BUILD/exit_status.exe" "$GAME" "$2" >"$T/$1.log" 2>&1 </dev/null &
  LAST=$!
  PIDS+=("$LAST")
}
shot() { rm -f "$T/shot.png"; timeout 20 import -window "$W" "$T/shot.png" 2>/dev/null || fail "no screenshot of window $W"; }
pixel() { convert "$T/shot.png" -format "%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]" -crop "1x1+$1+$2" info:; }
darkest() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:; }
PANE=221,221,205
CLEAR=127,127,127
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
# The players screen: one pane over the whole window, the player's name as
# the list's first line (it arrives from the game's own server).
players_screen() {
  wait_screen 320 235 $PANE "$1: the players screen"
  for _ in $(seq 100); do
    shot
    [ "$(darkest 20 66 120 14)" -lt 100 ] && return 0
    sleep 0.3
  done
  fail "$1: no name in the players list"
}
main_menu() {
  wait_screen 320 235 $CLEAR "$1: the main menu"
  wait_screen 20 20 $PANE "$1: the main menu"
}

# ---- host, back, host again at once
start first Win
FIRST=$LAST
find_window
focus
main_menu "first start"
click 320 86 # "Host game"
players_screen "hosting"
OLD=$WPID
click 44 446 # "Back": a new process at the main menu
find_window "$OLD"
focus
main_menu "after going back"
click 320 86
players_screen "hosting again"
sleep 3
grep -q 'Server failed' "$T/first.log" && fail "hosting again failed: $(cat "$T/first.log")"
HOSTING=$WPID
kill -0 "$HOSTING" 2>/dev/null || fail "the game hosting again has ended"

# ---- a second game cannot listen on the port the first holds: status 1
start second Two
SECOND=$LAST
find_window "$OLD" "$HOSTING"
focus
main_menu "the second game"
click 320 86
for _ in $(seq 300); do kill -0 "$SECOND" 2>/dev/null || break; sleep 0.2; done
kill -0 "$SECOND" 2>/dev/null && fail "the second host did not end"
wait "$SECOND"
rc=$(tr -d '\r' <"$T/second.log" | sed -n 's/^exit status //p' | tail -1)
[ "$rc" = 1 ] || fail "the second host ended with status $rc"
tr -d '\r' <"$T/second.log" | grep -qx 'Server failed to open listening socket' || fail "no listening failure message"
kill -0 "$HOSTING" 2>/dev/null || fail "the first host ended when the second tried"
echo "host.sh: all checks passed"
