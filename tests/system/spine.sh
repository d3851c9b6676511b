#!/bin/bash
# The game as a player starts and stops it, on a private Xvfb: the window and
# its title, keys reaching the engine's input state, SIGINT and window-system
# quits, no display, no audio device, over-long arguments, missing
# environment variables, and the restart that returns to the menus.
#
# Needs: BUILD (build directory with rootbrawl-linux, game_probe, keywatch),
# Xvfb, xdotool, xwininfo. game_probe runs the game's own start-up and prints
# what it produced after the first frame; keywatch prints the engine's input
# state as it changes.
set -u
: "${BUILD:?BUILD must name the build directory}"
GAME=$BUILD/rootbrawl-linux
PROBE=$BUILD/game_probe
KEYWATCH=$BUILD/keywatch
TITLE='Rootbrawl ~ //ostbitkrew'

T=$(mktemp -d)
PIDS=()
pass=0
fail=0
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

ok() { pass=$((pass + 1)); }
bad() { echo "FAIL: $*"; fail=$((fail + 1)); }
# expect DESCRIPTION COMMAND...: counts a check.
expect() { local d=$1; shift; if "$@"; then ok; else bad "$d"; fi; }

. "$(dirname "$0")/../helpers/xvfb.sh"
xvfb_start 1024x768x24 "$T" || { echo "Xvfb did not start"; exit 1; }
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

# window_of PID [TITLE]: the id of that process's window with the title
# (default the game's); empty when none shows within 10 s.
window_of() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name "^${2:-$TITLE}\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    kill -0 "$1" 2>/dev/null || return
    sleep 0.1
  done
}
# stop PID SIGNAL: sends the signal and waits at most 10 s; the exit status
# is left in STATUS ("hung" when the process had to be killed).
stop() {
  kill -"$2" "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill -9 "$1"; STATUS=hung; return; fi
  wait "$1"
  STATUS=$?
}
# wait_line FILE REGEX: true once a line of FILE matches (5 s at most).
wait_line() {
  for _ in $(seq 100); do grep -qE "$2" "$1" && return 0; sleep 0.05; done
  echo "  no line /$2/ in $1:"; sed 's/^/    /' "$1" | tail -20
  return 1
}
# field FILE KEY [N]: the value of the N-th (default first) "KEY: value" line.
field() { grep "^$2: " "$1" | sed -n "${3:-1}p" | sed "s/^$2: //"; }

# ---- the real game: window, title, size; SIGINT ends it with status 0
"$GAME" Tester >"$T/g.out" 2>"$T/g.err" &
G=$!; PIDS+=("$G")
W=$(window_of "$G")
expect "the game opens a window" test -n "$W"
if [ -n "$W" ]; then
  expect "window title" test "$(xdotool getwindowname "$W")" = "$TITLE"
  geo=$(xwininfo -id "$W")
  expect "window width 640" grep -q 'Width: 640$' <<<"$geo"
  expect "window height 480" grep -q 'Height: 480$' <<<"$geo"
fi
sleep 0.3
stop "$G" INT
expect "SIGINT ends the game with status 0" test "$STATUS" = 0

# ---- a quit from the window system (SDL turns SIGTERM into one) also ends with 0
"$GAME" >"$T/q.out" 2>"$T/q.err" &
G=$!; PIDS+=("$G")
expect "the game without arguments opens a window" test -n "$(window_of "$G")"
stop "$G" TERM
expect "a window-system quit ends the game with status 0" test "$STATUS" = 0

# ---- keys typed into the window reach the engine's input state
"$KEYWATCH" >>"$T/k.out" 2>"$T/k.err" & # appending, so the file can be emptied between checks
K=$!; PIDS+=("$K")
KW=$(window_of "$K" "Torvid keywatch")
if [ -n "$KW" ] && wait_line "$T/k.out" '^ready$'; then
  xdotool mousemove --window "$KW" 100 200
  xdotool windowfocus --sync "$KW" 2>/dev/null
  xdotool keydown a keydown Right
  expect "a and right arrow held: 0x402" wait_line "$T/k.out" '^keys 0x402$'
  xdotool keyup a keyup Right
  expect "released: 0x0" wait_line "$T/k.out" '^keys 0x0$'
  : >"$T/k.out"
  xdotool keydown shift
  expect "shift held sets its modifier bit" wait_line "$T/k.out" '^keys 0x10000$'
  xdotool keyup shift
  expect "shift released clears it" wait_line "$T/k.out" '^keys 0x0$'
  xdotool keydown Escape
  expect "escape is logical button 9" wait_line "$T/k.out" '^keys 0x200$'
  xdotool keyup Escape
  xdotool type --delay 30 'H'
  expect "a typed H arrives as key 104 with character 72" wait_line "$T/k.out" '^raw 104 1 72$'
  expect "key-up records follow" wait_line "$T/k.out" '^raw 104 2 '
  xdotool mousedown 1
  expect "left button: bit 12" wait_line "$T/k.out" '^keys 0x1000$'
  expect "pointer position and button" wait_line "$T/k.out" '^mouse 100 200 1 0$'
  xdotool mouseup 1
  xdotool click 5
  expect "a wheel step down reads +1" wait_line "$T/k.out" '^mouse 100 200 0 1$'
else
  bad "keywatch did not start"
fi
stop "$K" TERM
expect "keywatch ends with status 0 on a quit" test "$STATUS" = 0

# ---- no display: the window message and status 1, and the terminal left alone
env -u DISPLAY "$GAME" Tester >"$T/nd.out" 2>"$T/nd.err" </dev/null
rc=$?
expect "no display: exit status 1" test "$rc" = 1
expect "no display: the message" grep -qx 'videoInit(): Fatal error: Unable to open a window' "$T/nd.err"
expect "no display: nothing on standard output" test ! -s "$T/nd.out"

# ---- no audio device: the game says so once and runs on. ALSA with an empty
# configuration fails the way a machine without a sound card does, here and
# on a machine that has one.
: >"$T/alsa.conf"
SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$T/alsa.conf" "$GAME" Tester >"$T/na.out" 2>"$T/na.err" &
G=$!; PIDS+=("$G")
expect "no audio: the window opens all the same" test -n "$(window_of "$G")"
sleep 0.3
stop "$G" INT
expect "no audio: the game runs until SIGINT" test "$STATUS" = 0
if grep -q 'libTorvid: Unable to open audio' "$GAME"; then
  expect "no audio: the message once" test "$(grep -cx 'libTorvid: Unable to open audio' "$T/na.err")" = 1
fi

# ---- over-long argument and missing HOME, LOGNAME and USER
long=$(head -c 100000 /dev/zero | tr '\0' 'n')
env -u HOME -u LOGNAME -u USER "$GAME" "$long" >"$T/l.out" 2>"$T/l.err" &
G=$!; PIDS+=("$G")
expect "a 100000-byte argument without HOME or LOGNAME: the window opens" test -n "$(window_of "$G")"
sleep 0.3
stop "$G" INT
expect "... and the game ends with 0 on SIGINT" test "$STATUS" = 0

name100=$(printf 'N%.0s' $(seq 63))$(printf 'z%.0s' $(seq 37))
env -u HOME -u LOGNAME "$PROBE" "$name100" >"$T/p.out" 2>"$T/p.err"
expect "probe with a 100-character name ends with 0" test $? = 0
expect "the name is the first 63 bytes" test "$(field "$T/p.out" name)" = "${name100:0:63}"
expect "a name starts the main menu" test "$(field "$T/p.out" state)" = 0
expect "the working directory is the executable's" test "$(field "$T/p.out" cwd)" = "$(cd "$BUILD" && pwd -P)"
env -u LOGNAME "$PROBE" >"$T/p0.out" 2>"$T/p0.err"
expect "no argument starts the name screen" test "$(field "$T/p0.out" state)" = 1
expect "no argument: a window, not full screen" test "$(field "$T/p0.out" platform)" = "0x100001 640 480 0"

# ---- the way back to the menus re-executes the game with the name only
(cd / && RB_PROBE=restart "$PROBE" Alice) >"$T/r.out" 2>"$T/r.err"
expect "restart: both processes end with 0" test $? = 0
expect "restart: the game ran twice" test "$(grep -c '^argc: ' "$T/r.out")" = 2
expect "restart: the new process has two arguments" test "$(field "$T/r.out" argc 2)" = 2
expect "restart: argv[0] is the executable's base name" test "$(field "$T/r.out" argv0 2)" = game_probe
expect "restart: argv[1] is the player name" test "$(field "$T/r.out" argv1 2)" = Alice
expect "restart: the main menu shows at once" test "$(field "$T/r.out" state 2)" = 0
expect "restart: no descriptors carried over" test "$(field "$T/r.out" fds 2)" -le "$(field "$T/r.out" fds 1)"

RB_PROBE=restart "$PROBE" -fs >"$T/f.out" 2>"$T/f.err"
expect "-fs: full screen 640 x 480" test "$(field "$T/f.out" platform)" = "0x100001 640 480 1"
expect "-fs: it is also the player name" test "$(field "$T/f.out" name)" = "-fs"
expect "-fs restart: the restarted game gets no argument" test "$(field "$T/f.out" argc 2)" = 1
expect "-fs restart: it opens a 640 x 480 window" test "$(field "$T/f.out" platform 2)" = "0x100001 640 480 0"

# ---- re-executing fails (the executable is gone): a window carries on in
# its state; full screen has shut its display down, so it says why and ends
# with 1
mkdir -p "$T/gone"
ln -s "$(cd "$BUILD" && pwd -P)/res" "$T/gone/res"
for how in window fs; do
  cp "$PROBE" "$T/gone/game_probe"
  arg=Bob; [ $how = fs ] && arg=-fs
  RB_PROBE=restart-unlinked "$T/gone/game_probe" $arg >"$T/g$how.out" 2>"$T/g$how.err"
  st=$?
  expect "$how: the probe started" grep -qx restarting "$T/g$how.out"
  if [ $how = window ]; then
    expect "window, failed restart: the game carries on (status 0 from its own quit)" test $st = 0
    expect "window, failed restart: in the state it was in" test "$(field "$T/g$how.out" "state after")" = 0
    expect "window, failed restart: nothing on standard error" test ! -s "$T/g$how.err"
  else
    expect "full screen, failed restart: status 1" test $st = 1
    expect "full screen, failed restart: does not carry on" test "$(grep -c 'restart failed' "$T/g$how.out")" = 0
    expect "full screen, failed restart: says why" grep -q "^Unable to restart .*game_probe.*: No such file or directory\$" "$T/g$how.err"
  fi
done

# ---- a missing or broken font stops the game with a message, not a blank window
mkdir -p "$T/nofont/res" "$T/badfont/res"
cp "$GAME" "$T/nofont/"; cp "$GAME" "$T/badfont/"
printf 'not a TrueType font' >"$T/badfont/res/font.ttf"
for d in nofont badfont; do
  HOME=$T/home "$T/$d/rootbrawl-linux" Tester >"$T/$d.out" 2>"$T/$d.err"
  expect "$d: the game ends with status 1" test $? = 1
  expect "$d: the message names the font" grep -q "Unable to load the font .*/res/font.ttf" "$T/$d.err"
done

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
