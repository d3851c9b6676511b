# xgame.sh - shell helpers for system tests that drive the real game in a
# private virtual display (sourced, not run). Set NAME (the test's name) and
# BUILD before sourcing; call xgame_start_display once.
#   fail MESSAGE       report, keep the last screenshot in $BUILD/$NAME-fail.png, exit 1
#   start ENV... CMD   run the game (output in $T/game.log); sets GPID and W
#   stop               end it
#   shot               screenshot of the window into $T/shot.png
#   pixel X Y          r,g,b of a pixel of the last screenshot
#   darkest X Y W H    darkest grey level (0-255) in an area of it
#   args_of            the game's command line, arguments separated by spaces
# Cleans up the display, the game and $T on exit.
T=$(mktemp -d)
XVFB=""
GPID=""
W=""
xgame_cleanup() {
  [ -n "$GPID" ] && kill "$GPID" 2>/dev/null
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null
  rm -rf "$T"
}
trap xgame_cleanup EXIT
fail() {
  echo "$NAME: FAIL: $*" >&2
  [ -f "$T/shot.png" ] && cp "$T/shot.png" "$BUILD/$NAME-fail.png" && echo "$NAME: last screenshot in $BUILD/$NAME-fail.png" >&2
  [ -f "$T/game.log" ] && tail -5 "$T/game.log" >&2
  exit 1
}
xgame_start_display() {
  local tool
  for tool in Xvfb xdotool import convert; do
    command -v $tool >/dev/null || fail "$tool is missing (tools/install-deps test)"
  done
  xvfb_start 1024x768x24 "$T" || fail "Xvfb did not start"
  export SDL_AUDIODRIVER=dummy
}
# SDL may map and drop a first window while it sets the video mode, so the
# same visible window must be seen twice.
find_window() {
  local seen="" w
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name '^Rootbrawl' 2>/dev/null | tail -n 1)
    if [ -n "$w" ] && [ "$w" = "$seen" ]; then W=$w; return 0; fi
    seen=$w
    sleep 0.2
  done
  fail "no game window"
}
focus() {
  xdotool mousemove --window "$W" 320 240
  xdotool windowfocus --sync "$W" 2>/dev/null
}
start() {
  env "$@" >"$T/game.log" 2>&1 &
  GPID=$!
  find_window
  focus
}
stop() { kill "$GPID" 2>/dev/null; wait "$GPID" 2>/dev/null; GPID=""; }
. "$(dirname "${BASH_SOURCE[0]}")/shots.sh"
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
args_of() { tr '\0' ' ' <"/proc/$GPID/cmdline" 2>/dev/null; }
