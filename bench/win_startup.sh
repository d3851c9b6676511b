#!/bin/bash
# Start-up to the first drawn menu: the Windows executable under wine against
# the Linux executable, alternately on the same virtual display (the Windows
# build's test session: its Xvfb and wine server, both games in its network
# namespace). Each run starts the game with a name argument and takes
# screenshots until the main menu's pane shows; the figure is the median of
# RUNS runs each and the ratio wine / Linux. Informational only: wine runs
# 32-bit code through qemu here, and the wine server is kept warm.
#
#   bench/win_startup.sh [RUNS]     (default 3)
# Env: BUILD (Linux build directory, default build), WIN_BUILD (default
# build-win); both built (make build windows).
set -u
RUNS=${1:-3}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${BUILD:-$SRC/build}" && pwd)
WIN_BUILD=$(cd "${WIN_BUILD:-$SRC/build-win}" && pwd)
"$SRC/tests/win/wine-session" start "$WIN_BUILD" >/dev/null || exit 1
. "$SRC/tests/win/wine-env"
wine_env "$WIN_BUILD/wine"
T=$(mktemp -d)
P=""
cleanup() {
  [ -n "$P" ] && kill "$P" 2>/dev/null
  "$SRC/tests/win/wine-session" stop "$WIN_BUILD"
  rm -rf "$T"
}
trap cleanup EXIT

# one_run CMD...: seconds from the start to the main menu on screen
one_run() {
  local t0 w="" now
  t0=$(date +%s.%N)
  # ip netns exec and env replace themselves with the game: P is the game
  ip netns exec "$WINE_NETNS" env SDL_AUDIODRIVER=dummy "$@" >"$T/log" 2>&1 </dev/null &
  P=$!
  while :; do
    w=$(xdotool search --onlyvisible --name '^Rootbrawl' 2>/dev/null | head -1)
    if [ -n "$w" ] && import -window "$w" "$T/s.png" 2>/dev/null &&
      [ "$(convert "$T/s.png" -format '%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]' -crop 1x1+20+20 info:)" = 221,221,205 ]; then
      now=$(date +%s.%N)
      break
    fi
    kill -0 "$P" 2>/dev/null || { echo "win_startup: the game ended: $(cat "$T/log")" >&2; exit 1; }
    sleep 0.05
  done
  kill "$P" 2>/dev/null; wait "$P" 2>/dev/null; P=""
  # the window is gone before the next run
  for _ in $(seq 100); do [ -z "$(xdotool search --name '^Rootbrawl' 2>/dev/null)" ] && break; sleep 0.1; done
  awk -v a="$now" -v b="$t0" 'BEGIN { printf "%.2f\n", a - b }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$T/linux"; : >"$T/wine"
for _ in $(seq "$RUNS"); do
  one_run "$BUILD/rootbrawl-linux" Bench >>"$T/linux"
  one_run wine "$WIN_BUILD/rootbrawl.exe" Bench >>"$T/wine"
done
L=$(median <"$T/linux"); W=$(median <"$T/wine")
echo "start-up to the first menu frame: linux ${L}s, wine ${W}s (median of $RUNS), ratio wine/linux $(awk -v w="$W" -v l="$L" 'BEGIN { printf "%.1f", w / l }')"
