#!/bin/bash
# The Win32 platform layer under wine, driven as a user would (tpw_probe):
# a full-screen request the display refuses gives the warning and a centred
# window of the requested client size; a held key gives one key-down and one
# key-up record; shift + a gives key 97 with character 65; the wheel turned
# away from the user gives button 5, towards gives 4; keys and a mouse button
# held while the keyboard focus moves to another window are released at once
# and the modifiers cleared, and back in the window the key goes down anew;
# closing the window queues a quit record and leaves the window open; key
# names are "blah" and there are no joysticks.
#
# Env: BUILD (the Windows build directory with tpw_probe.exe and a running
# session, see wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
T=$(mktemp -d)
PPID_=""
OTHER=""
cleanup() {
  [ -n "$PPID_" ] && kill "$PPID_" 2>/dev/null
  # the probe itself runs below ip netns and wine: end it by its window's process
  for w in $(xdotool search --name '^TPW probe$' 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) && kill "$p" 2>/dev/null
  done
  [ -n "$OTHER" ] && kill "$OTHER" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "backend.sh: FAIL: $*" >&2; sed 's/^/  probe: /' "$T/out" "$T/err" >&2; exit 1; }
# wait_line REGEX: true once a line of the probe's output matches (30 s at most).
wait_line() {
  for _ in $(seq 150); do grep -qE "$1" "$T/out" && return 0; sleep 0.2; done
  fail "no line /$1/"
}
count() { grep -cxE "$1" "$T/out"; }
# wait_after N REGEX: a line after the first N lines of the output matches (30 s at most).
wait_after() {
  for _ in $(seq 150); do tail -n "+$(($1 + 1))" "$T/out" | grep -qxE "$2" && return 0; sleep 0.2; done
  fail "no line /$2/ after line $1"
}

in_netns wine "$BUILD/tpw_probe.exe" >"$T/out" 2>"$T/err" </dev/null &
PPID_=$!
wait_line '^probe: ready$'
W=$(xdotool search --onlyvisible --name '^TPW probe$' | head -1)
[ -n "$W" ] || fail "no probe window"

# ---- start-up: names, joysticks, the refused full-screen switch
grep -qx 'key_name 97 blah' "$T/out" || fail "key name"
grep -qx 'joysticks 0' "$T/out" || fail "joystick count"
tr -d '\r' <"$T/err" | grep -qx 'WARNING: Unable to enter fullscreen, will run in a window..' || fail "no full-screen warning"
geo=$(xwininfo -id "$W")
grep -q 'Width: 416$' <<<"$geo" && grep -q 'Height: 312$' <<<"$geo" || fail "client size: $geo"
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")
# outer window at ((1024 - 416) / 2, (768 - 312) / 2); the client one border and caption further
[ "$x" -ge 304 ] && [ "$x" -le 312 ] && [ "$y" -ge 228 ] && [ "$y" -le 264 ] || fail "not centred: client at $x,$y"

xdotool mousemove --window "$W" 208 156
xdotool windowfocus --sync "$W" 2>/dev/null
sleep 0.5

# ---- keys: a held key (the X server repeats it) and shift + a
xdotool keydown a; sleep 1.5; xdotool keyup a
wait_line '^ev 1 97 0 0$'
[ "$(count 'ev 0 97 97 0')" = 1 ] || fail "holding a: $(count 'ev 0 97 .* 0') key-down records"
[ "$(count 'ev 1 97 0 0')" = 1 ] || fail "holding a: key-up records"
xdotool keydown shift; sleep 0.2; xdotool key a; sleep 0.2; xdotool keyup shift
wait_line '^ev 1 304 0 0$'
grep -qx 'ev 0 304 0 0' "$T/out" || fail "shift down"
grep -qx 'ev 0 97 65 0' "$T/out" || fail "shift + a: no key 97 with character 65"

# ---- the wheel: X button 4 is a step away from the user, 5 towards
xdotool click 4
wait_line '^ev 4 0 0 5$'
xdotool click 5
wait_line '^ev 4 0 0 4$'

# ---- the focus goes to another window while Right, shift and the left
# button are held: all three come up at once (the real key-ups would reach
# the other window), the modifiers are cleared
xmessage -geometry 160x40+0+0 -name tpwother "another window" >/dev/null 2>&1 &
OTHER=$!
X=""
for _ in $(seq 100); do X=$(xdotool search --onlyvisible --name '^tpwother$' | head -1); [ -n "$X" ] && break; sleep 0.1; done
[ -n "$X" ] || fail "no other window"
xdotool mousemove --window "$W" 208 156
xdotool windowfocus --sync "$W" 2>/dev/null
from=$(wc -l <"$T/out")
xdotool keydown Right; sleep 0.2; xdotool keydown shift; sleep 0.2; xdotool mousedown 1
wait_after "$from" 'ev 0 275 0 0'
wait_after "$from" 'mods 1'
wait_after "$from" 'ev 4 0 0 1'
held=$(wc -l <"$T/out")
xdotool windowfocus --sync "$X" 2>/dev/null
wait_after "$held" 'ev 1 275 0 0'
wait_after "$held" 'ev 1 304 0 0'
wait_after "$held" 'ev 3 0 0 1'
wait_after "$held" 'mods 0'
xdotool keyup Right; xdotool keyup shift; xdotool mouseup 1
# back in the window (a click gives it the focus): Right is a press again
xdotool mousemove --window "$W" 208 156 click 1
xdotool windowfocus --sync "$W" 2>/dev/null
sleep 1
back=$(wc -l <"$T/out")
xdotool key Right
wait_after "$back" 'ev 1 275 0 0'
tail -n "+$((back + 1))" "$T/out" | grep -qx 'ev 0 275 0 0' || fail "Right after the focus came back: no key-down"
kill "$OTHER" 2>/dev/null; OTHER=""

# ---- closing the window (Alt+F4): a quit record, the window still open
xdotool key alt+F4
wait_line '^probe: done$'
grep -qx 'ev 7 0 0 0' "$T/out" || fail "no quit record"
grep -qx 'window after quit: open' "$T/out" || fail "the window closed before the engine quit"
wait "$PPID_"; PPID_=""
echo "backend.sh: all checks passed"
