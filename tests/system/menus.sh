#!/bin/bash
# The menu screens as a player uses them: the real executable on a private
# virtual display, driven with xdotool, checked on screenshots against the
# screens' layout (pane colour where each pane lies, dark text where each
# label lies) and on the process itself (its arguments, its exit status).
#
# Env: BUILD (build dir holding rootbrawl-linux and res/), SRC (unused).
set -u
BUILD=${BUILD:-build}
GAME="$BUILD/rootbrawl-linux"
NAME=menus
# shellcheck source=../helpers/xgame.sh
. "$(dirname "$0")/../helpers/xgame.sh"
[ -x "$GAME" ] || fail "no executable $GAME"
[ -e "$BUILD/res/font.ttf" ] || fail "no $BUILD/res/font.ttf beside the executable"
xgame_start_display

PANE=221,221,205
CLEAR=127,127,127

# Each check: a pixel with a colour, or an area holding dark text (or none).
expect_pixel() { # x y colour what
  local got; got=$(pixel "$1" "$2"); [ "$got" = "$3" ] || fail "$4: pixel ($1,$2) is $got, expected $3"
}
expect_text() { # x y w h what
  local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -lt 100 ] || fail "$5: no text in ${3}x${4}+$1+$2 (darkest $d)"
}
expect_greyed_text() { # x y w h what: a label drawn in the disabled look, grey rather than dark
  local d; d=$(darkest "$1" "$2" "$3" "$4"); { [ "$d" -ge 100 ] && [ "$d" -le 180 ]; } || fail "$5: no greyed text in ${3}x${4}+$1+$2 (darkest $d)"
}
expect_no_text() { # x y w h what
  local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -gt 180 ] || fail "$5: unexpected marks in ${3}x${4}+$1+$2 (darkest $d)"
}

# Waits (up to 5 s) for dark text in an area.
wait_text() { # x y w h what
  for _ in $(seq 50); do
    shot
    [ "$(darkest "$1" "$2" "$3" "$4")" -lt 100 ] && return 0
    sleep 0.1
  done
  fail "$5: no text in ${3}x${4}+$1+$2"
}

# Waits (up to 5 s) until the pixel has the colour: the screen has changed.
wait_screen() { # x y colour what
  for _ in $(seq 50); do
    shot
    [ "$(pixel "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  fail "$4: pixel ($1,$2) never became $3"
}

# A click as a player makes it: the button stays down for a few frames.
click() {
  xdotool mousemove --window "$W" "$1" "$2"; sleep 0.1
  xdotool mousedown 1; sleep 0.25; xdotool mouseup 1; sleep 0.1
}

# ---- name screen: pane (120,165) 400 x 150, title, entry with the login name, OK and Quit
start LOGNAME=ada "$GAME"
wait_screen 125 300 $PANE "name screen"
expect_pixel 115 240 $CLEAR "name screen left of the pane"
expect_pixel 320 160 $CLEAR "name screen above the pane"
expect_text 230 195 180 25 "title \"Enter a name\""
expect_text 127 250 60 13 "entry holding the login name"
expect_no_text 200 250 150 13 "entry right of the short name"
expect_text 135 282 20 15 "button \"OK\""
expect_text 185 282 30 15 "button \"Quit\""

# Without a login name the entry starts empty.
kill "$GPID"; wait "$GPID" 2>/dev/null
start -u LOGNAME "$GAME"
wait_screen 125 300 $PANE "name screen without LOGNAME"
expect_no_text 131 250 100 13 "entry without a login name"
kill "$GPID"; wait "$GPID" 2>/dev/null

# ---- a plain click on "OK" (pressed and released at once, like a touchpad
# tap or automation) is a click all the same
start LOGNAME=ada "$GAME"
wait_screen 125 300 $PANE "name screen"
xdotool mousemove --window "$W" 147 291; sleep 0.1
xdotool click 1
wait_screen 20 20 $PANE "main menu after a plain click on OK"
kill "$GPID"; wait "$GPID" 2>/dev/null

# ---- type a new name (each key held past a frame) and press OK
start LOGNAME=ada "$GAME"
wait_screen 125 300 $PANE "name screen"
xdotool key --delay 200 BackSpace BackSpace BackSpace
xdotool type --delay 200 'Zed'
sleep 0.2
click 147 291
# ---- main menu: title pane (10,10) 620 x 220, how-to pane (10,240) 620 x 230
wait_screen 20 20 $PANE "main menu after OK"
expect_pixel 320 235 $CLEAR "gap between the menu's panes"
expect_pixel 15 300 $PANE "how-to-play pane"
expect_pixel 320 475 $CLEAR "below the how-to-play pane"
expect_text 250 15 140 30 "title \"Rootbrawl\""
expect_text 280 50 80 12 "label \"//ostbitkrew\""
for y in 86 126 166 206; do expect_text 270 $((y - 6)) 100 12 "menu button at y $y"; done
expect_text 230 252 180 30 "title \"How to play\""
expect_text 24 312 500 12 "how-to-play text"
expect_text 120 432 360 30 "credits"
case "$(args_of)" in *Zed*) fail "the game restarted on OK";; esac

# ---- "The Dictators": one pane (10,10) 620 x 460, and "Back" within the process
click 320 166
wait_screen 320 235 $PANE "characters screen"
expect_text 215 20 210 30 "title \"The Dictators\""
expect_text 130 75 80 30 "name \"Vorp\""
expect_text 420 75 110 30 "name \"Zindle\""
expect_text 110 258 120 30 "name \"Grottle\""
expect_text 410 258 130 30 "name \"Drubnik\""
expect_text 30 440 30 12 "button \"Back\""
# The four characters walk in place below their names (32 x 48 each), each
# in its own uniform colour, and their pictures change as they walk.
CHARACTERS="Vorp:160:180:CE242C Zindle:460:180:2C5CD6 Grottle:160:360:389634 Drubnik:460:360:9234B0"
area() { convert "$T/shot.png" -crop "32x48+$1+$2" +repage rgb:- | md5sum; }
declare -A first
for c in $CHARACTERS; do
  IFS=: read -r who x y colour <<<"$c"
  n=$(convert "$T/shot.png" -crop "32x48+$x+$y" +repage txt:- | grep -ci "#$colour")
  [ "$n" -ge 20 ] || fail "$who not drawn at ($x,$y): $n pixels of #$colour"
  first[$who]=$(area "$x" "$y")
done
for c in $CHARACTERS; do
  IFS=: read -r who x y colour <<<"$c"
  for _ in $(seq 10); do
    sleep 0.05; shot
    [ "$(area "$x" "$y")" != "${first[$who]}" ] && continue 2
  done
  fail "$who does not walk: the picture at ($x,$y) never changed"
done
click 44 446
wait_screen 320 235 $CLEAR "main menu after Back"
expect_text 250 15 140 30 "title \"Rootbrawl\" after Back"
[ "$(args_of)" = "$GAME " ] || fail "Back from the characters restarted the game: $(args_of)"

# ---- "Join game": one pane (10,10) 620 x 460 with the games list; "Enter IP": pane (10,40) 620 x 200
click 320 126
wait_screen 320 235 $PANE "join list"
expect_text 240 20 160 30 "title \"Join game\""
expect_text 30 440 30 12 "button \"Back\""
expect_text 555 440 60 12 "button \"Enter IP\""
click 585 446
wait_screen 320 300 $CLEAR "address screen"
expect_pixel 15 100 $PANE "address pane"
expect_pixel 320 35 $CLEAR "above the address pane"
expect_text 135 95 110 10 "label \"Enter IP address\""
xdotool type --delay 200 '10.0.0.7'
wait_text 16 175 50 14 "typed address"
# "Back" restarts the game with the player's name.
click 44 216
for _ in $(seq 50); do case "$(args_of)" in *Zed*) break;; esac; sleep 0.1; done
[ "$(args_of)" = "rootbrawl-linux Zed " ] || fail "Back did not restart with the typed name: $(args_of)"

# ---- the restarted game shows the main menu at once; "Quit game" ends it with status 0
find_window # the server may give the new window the old one's id
focus
wait_screen 20 20 $PANE "main menu after restart"
expect_pixel 320 235 $CLEAR "main menu after restart"
click 320 206
for _ in $(seq 50); do kill -0 "$GPID" 2>/dev/null || break; sleep 0.1; done
wait "$GPID"
rc=$?
GPID=""
[ $rc -eq 0 ] || fail "\"Quit game\" ended the game with status $rc"
# ---- screens reached through the network, entered directly by the probe
# (the game's own start-up, then state_set): players in game and game over.
PROBE="$BUILD/game_probe"
start RB_PROBE=state:6 "$PROBE" Zed
wait_screen 320 235 $PANE "players-in-game screen"
expect_pixel 5 5 $CLEAR "left of and above the players pane"
expect_text 200 20 240 30 "title \"Players in game\""
expect_text 30 440 30 12 "button \"Back\""
expect_greyed_text 80 440 70 12 "button \"Start game\" (present, greyed until hosting)"
kill "$GPID"; wait "$GPID" 2>/dev/null
start RB_PROBE=state:8 "$PROBE" Zed
wait_screen 320 235 $PANE "game-over screen"
expect_text 220 20 200 30 "title \"Game Over\""
# "Main menu" restarts the game with the player's name.
click 320 446
for _ in $(seq 50); do case "$(args_of)" in *Zed*) break;; esac; sleep 0.1; done
[ "$(args_of)" = "game_probe Zed " ] || fail "\"Main menu\" did not restart with the name: $(args_of)"
kill "$GPID"; wait "$GPID" 2>/dev/null
GPID=""
echo "menus: ok"
