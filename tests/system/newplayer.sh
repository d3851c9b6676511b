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
. "$(dirname "$0")/../helpers/typing.sh"
typing_check 5 60
stop
echo "newplayer: all checks passed"
