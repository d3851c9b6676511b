#!/bin/bash
# What a new player meets first, on the real executable: "--version" and
# "--help" print and end with status 0 without opening a window; the window
# carries the game's icon (the one in the data set, read back from the
# window manager's hints); twenty keys typed 5 ms apart into the name entry
# land there in the order typed, and nothing repeats once they are released.
# The entry is compared on screenshots with the same text typed slowly
# (each screenshot the lightest of several, so the blinking cursor drops out).
#
# Env: BUILD (build dir with rootbrawl-linux, res/ and wm_icon), SRC (unused).
set -u
BUILD=${BUILD:-build}
GAME="$BUILD/rootbrawl-linux"
NAME=newplayer
# shellcheck source=../helpers/xgame.sh
. "$(dirname "$0")/../helpers/xgame.sh"
[ -x "$GAME" ] || fail "no executable $GAME"

# ---- --version and --help, with no display at all
out=$(env -u DISPLAY "$GAME" --version) || fail "--version ended with status $?"
case "$out" in "Rootbrawl "[0-9]*.[0-9]*.[0-9]*) ;; *) fail "--version printed: $out";; esac
out=$(env -u DISPLAY "$GAME" --help) || fail "--help ended with status $?"
case "$out" in "Usage: rootbrawl [-fs]"*"rootbrawl name"*"--version"*) ;; *) fail "--help printed: $out";; esac

xgame_start_display
start -u LOGNAME "$GAME"
PANE=221,221,205
for _ in $(seq 50); do shot; [ "$(pixel 125 300)" = $PANE ] && break; sleep 0.1; done
[ "$(pixel 125 300)" = $PANE ] || fail "no name screen"

# ---- the window's icon is res/icon.png (opaque pixels compared; the rest transparent)
"$BUILD/wm_icon" "$W" 32 "$T/wm.pam" >"$T/wm.txt" || fail "no 32 x 32 window icon: $(cat "$T/wm.txt")"
flat() { convert "$1" -background black -alpha remove -alpha off "$2"; }
flat "$T/wm.pam" "$T/wm.png"
flat "$BUILD/res/icon.png" "$T/want.png"
d=$(compare -metric AE "$T/wm.png" "$T/want.png" null: 2>&1)
[ "$d" = 0 ] || fail "the window's icon differs from res/icon.png in $d pixels"

# ---- typing fast
# entry_shot OUT: the name entry, the lightest of 5 screenshots over 2 s.
entry_shot() {
  local i
  for i in 1 2 3 4 5; do
    shot; convert "$T/shot.png" -crop 380x16+128+248 +repage "$T/e$i.png"; sleep 0.3
  done
  convert "$T"/e[1-5].png -evaluate-sequence max "$1"
}
differ() { compare -metric AE "$1" "$2" null: 2>&1; }
# No key twice in a row: SDL 1.2 takes a release and a press of the same key
# less than 2 ms apart for the keyboard's auto-repeat (no hand is that fast).
TEXT='10.78.9.1-ab,c=d/x;y'
entry_shot "$T/empty.png"
xdotool type --delay 5 "$TEXT"
sleep 1
entry_shot "$T/fast.png"
sleep 1.5
entry_shot "$T/later.png"
[ "$(differ "$T/fast.png" "$T/empty.png")" != 0 ] || fail "nothing arrived in the entry"
d=$(differ "$T/fast.png" "$T/later.png")
[ "$d" = 0 ] || { cp "$T/fast.png" "$T/later.png" "$BUILD/"; fail "the entry changed after typing stopped ($d pixels): a key repeats"; }
xdotool key --delay 60 $(printf 'BackSpace %.0s' $(seq 25))
sleep 0.5
entry_shot "$T/cleared.png"
[ "$(differ "$T/cleared.png" "$T/empty.png")" = 0 ] || fail "25 Backspaces did not empty the entry"
xdotool type --delay 150 "$TEXT"
sleep 0.5
entry_shot "$T/slow.png"
d=$(differ "$T/fast.png" "$T/slow.png")
[ "$d" = 0 ] || { cp "$T/fast.png" "$T/slow.png" "$BUILD/"; fail "typed fast, the entry differs from typed slowly ($d pixels): fast.png, slow.png in $BUILD"; }
stop
echo "newplayer: all checks passed"
