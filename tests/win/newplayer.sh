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

# ---- typing fast (wine's login name cleared first)
xdotool key --delay 150 $(printf 'BackSpace %.0s' $(seq 12))
sleep 0.5
. "$SRC/tests/helpers/typing.sh"
typing_check 8 100
echo "newplayer.sh: all checks passed"
