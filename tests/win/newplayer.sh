#!/bin/bash
# What a new player meets first, on the Windows executable under wine:
# "--version" and "--help" print and end with status 0; the window carries
# the game's icon, large (res/icon.png itself) and small, as the window
# manager reads it from wine (_NET_WM_ICON, made from the window's class and
# WM_SETICON icons); twenty keys typed 5 ms apart into the name entry land
# there in the order typed, the main keyboard's . , - = / ; included, and
# nothing repeats once they are released (screenshots of the entry against
# the same text typed slowly, each the lightest of several so that the
# blinking cursor drops out).
#
# Env: BUILD (the Windows build directory, with rootbrawl.exe, res/ and the
# session started by wine-session), SRC (the source tree), LINUX_BUILD (the
# Linux build directory, for wm_icon).
set -u
: "${BUILD:?}" "${SRC:?}" "${LINUX_BUILD:?}"
. "$SRC/tests/win/wine-game"
[ -x "$LINUX_BUILD/wm_icon" ] || fail "no $LINUX_BUILD/wm_icon (make build)"

# ---- --version and --help: printed, status 0
for arg in --version --help; do
  wgame_start "$arg" -- "$arg"
  for _ in $(seq 300); do kill -0 "$GPID" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$GPID" 2>/dev/null && fail "$arg: the game did not end"
  wait "$GPID"; GPID=""
  tr -d '\r' <"$T/$arg.log" >"$T/$arg.txt"
  grep -qx 'exit status 0' "$T/$arg.txt" || fail "$arg did not end with status 0"
done
grep -qE '^Rootbrawl [0-9]+\.[0-9]+\.[0-9]+$' "$T/--version.txt" || fail "--version printed: $(cat "$T/--version.txt")"
grep -qx 'Usage: rootbrawl \[-fs\]' "$T/--help.txt" || fail "--help printed: $(cat "$T/--help.txt")"
rm -f "$T"/--*.log

# ---- the window's icons
wgame_start game
find_window
focus
wait_screen 125 300 $PANE "name screen"
"$LINUX_BUILD/wm_icon" "$W" 32 "$T/big.pam" >"$T/sizes.txt" || fail "no 32 x 32 window icon: $(cat "$T/sizes.txt")"
"$LINUX_BUILD/wm_icon" "$W" 16 "$T/small.pam" >/dev/null || fail "no 16 x 16 window icon: $(cat "$T/sizes.txt")"
flat() { convert "$1" -background black -alpha remove -alpha off "$2"; }
flat "$T/big.pam" "$T/big.png"
flat "$BUILD/res/icon.png" "$T/want.png"
d=$(compare -metric AE "$T/big.png" "$T/want.png" null: 2>&1)
[ "$d" = 0 ] || fail "the window's large icon differs from res/icon.png in $d pixels"
# the small one is the picture averaged down: opaque where the picture is mostly opaque
[ "$(convert "$T/small.pam" -alpha extract -format '%[fx:int(255*mean)]' info:)" -gt 60 ] || fail "the small icon is empty"

# ---- typing fast
entry_shot() { # OUT: the name entry, the lightest of 6 screenshots over about 3 s
  local i
  for i in 1 2 3 4 5 6; do
    shot; convert "$T/shot.png" -crop 380x16+128+248 +repage "$T/e$i.png"; sleep 0.4
  done
  convert "$T"/e[1-6].png -evaluate-sequence max "$1"
}
differ() { compare -metric AE "$1" "$2" null: 2>&1; }
# No key twice in a row (the same text as the Linux test).
TEXT='10.78.9.1-ab,c=d/x;y'
xdotool key --delay 150 $(printf 'BackSpace %.0s' $(seq 12)) # wine's login name
sleep 0.5
entry_shot "$T/empty.png"
xdotool type --delay 5 "$TEXT"
sleep 1
entry_shot "$T/fast.png"
sleep 2
entry_shot "$T/later.png"
[ "$(differ "$T/fast.png" "$T/empty.png")" != 0 ] || fail "nothing arrived in the entry"
d=$(differ "$T/fast.png" "$T/later.png")
[ "$d" = 0 ] || { cp "$T/fast.png" "$T/later.png" "$BUILD/"; fail "the entry changed after typing stopped ($d pixels): a key repeats"; }
xdotool key --delay 100 $(printf 'BackSpace %.0s' $(seq 25))
sleep 0.5
entry_shot "$T/cleared.png"
[ "$(differ "$T/cleared.png" "$T/empty.png")" = 0 ] || fail "25 Backspaces did not empty the entry"
xdotool type --delay 150 "$TEXT"
sleep 0.5
entry_shot "$T/slow.png"
d=$(differ "$T/fast.png" "$T/slow.png")
[ "$d" = 0 ] || { cp "$T/fast.png" "$T/slow.png" "$BUILD/"; fail "typed fast, the entry differs from typed slowly ($d pixels): fast.png, slow.png in $BUILD"; }
echo "newplayer.sh: all checks passed"
