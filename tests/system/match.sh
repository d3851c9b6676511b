#!/bin/bash
# The match as a player meets it without a network: the game's own start-up
# enters the match state directly (game_probe, RB_PROBE=state:7), on the real
# data set; nobody is connected, so no player is alive and nothing is hosted.
#  - the map is drawn under the match's sky colour, and Escape twice goes back to
#    the menus (the game restarts itself with the player's name);
#  - with the map or a sprite file missing from res/, a message names the
#    file and its "OK" goes back to the menus.
# Checked on screenshots of the real window (Xvfb), keys and clicks from
# xdotool, and the process's own arguments.
#
# Env: BUILD (build dir holding game_probe and res/).
set -u
NAME=match
BUILD=${BUILD:-build}
PROBE="$BUILD/game_probe"
. "$(dirname "$0")/../helpers/xgame.sh"
[ -x "$PROBE" ] || fail "no executable $PROBE"
[ -e "$BUILD/res/fjorp.tvmz" ] || fail "no $BUILD/res/fjorp.tvmz beside the executable"
xgame_start_display

# Share (0-100) of the window's pixels that have exactly this colour.
share() { convert "$T/shot.png" -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" -colorspace Gray -format '%[fx:int(100*mean)]' info:; }
wait_share() { # colour min what: until at least min % of the window has the colour
  for _ in $(seq 50); do
    shot
    [ "$(share "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: $(share "$1")% of the window is rgb($1), expected $2% or more"
}
wait_restart() { # expected arguments, what
  for _ in $(seq 50); do [ "$(args_of)" = "$1" ] && return 0; sleep 0.1; done
  fail "$2: the game did not restart as \"$1\" (arguments now: $(args_of))"
}

SKY=136,242,255
PANE=221,221,205

# ---- the match on the game's map; Escape goes back to the menus
start RB_PROBE=state:7 "$PROBE" Zed
wait_share $SKY 5 "match screen"
[ "$(share $SKY)" -le 95 ] || fail "the match shows nothing but sky: no map drawn"
[ "$(share 127,127,127)" -eq 0 ] || fail "the menus' grey is still on screen"
xdotool key --delay 200 Escape Escape
wait_restart "game_probe Zed " "Escape twice"
stop

# ---- a game directory whose res/ lacks one file: the message names it
for missing in res/fjorp.tvmz res/player.spr; do
  G="$T/game"
  rm -rf "$G"; mkdir -p "$G/res"
  cp "$PROBE" "$G/game_probe"
  for f in "$BUILD"/res/*; do ln -s "$(readlink -f "$f")" "$G/res/$(basename "$f")"; done
  rm "$G/$missing"
  start RB_PROBE=state:7 "$G/game_probe" Zed
  for _ in $(seq 50); do grep -q "Unable to load $missing" "$T/game.log" && break; sleep 0.1; done
  grep -q "Unable to load $missing" "$T/game.log" || fail "no message naming $missing"
  for _ in $(seq 50); do shot; [ "$(pixel 510 190)" = "$PANE" ] && break; sleep 0.1; done
  [ "$(pixel 510 190)" = "$PANE" ] || fail "$missing: no message box at the centre"
  [ "$(darkest 130 185 380 60)" -lt 100 ] || fail "$missing: no text in the message box"
  xdotool mousemove --window "$W" 320 288; sleep 0.1
  xdotool mousedown 1; sleep 0.25; xdotool mouseup 1
  wait_restart "game_probe Zed " "\"OK\" after $missing"
  stop
done
echo "match: ok"
