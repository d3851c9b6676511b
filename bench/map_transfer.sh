#!/bin/bash
# Map transfer benchmark: real game processes (net_probe) on a LAN of
# network namespaces made here, one virtual display. The host has a map of
# about 4 MiB in its per-user directory (the back yard's layout on a sheet
# of noise, which does not compress) and three clients that lack it are in
# its players screen; the host clicks the map.
#
#   bench/map_transfer.sh [RUNS]   RUNS (default 3) transfers, each in a
#                                  fresh session: the time from the host's
#                                  choice to the last client holding the map,
#                                  and the host's frame time (mean over
#                                  30-frame spans) while it sends against the
#                                  spans just before, side by side in one run
#                                  (aim: at most 1.1x, under 2 s)
#
# Needs root (network namespaces); BUILD names the build directory (default build).
set -u
RUNS=${1:-3}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${BUILD:-$SRC/build}" && pwd)
[ -x "$BUILD/net_probe" ] || { echo "map_transfer: no $BUILD/net_probe (build first)" >&2; exit 1; }
LAN_TEST=map_transfer_bench
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

. "$SRC/tests/helpers/usermap.sh"
PROBE=$T/probe
homes_probe "$PROBE" RB_NETPROBE_QUIET=1 RB_NETPROBE_SPAN=30
# The host's map, once; every run copies it into a fresh host home.
MAPSRC=$T/bigmap
user_map "$MAPSRC/maps" bigyard "Big yard" noise || { echo "map_transfer: cannot make the map" >&2; exit 1; }

now_ms() { date +%s%3N; }
# spans LOG FROM TO: mean of the "frames:" means in lines FROM..TO of LOG (microseconds)
spans() { sed -n "$2,$3p" "$1" | awk '$2 == "frames:" { s += $3; n++ } END { if (n) printf "%.0f %d\n", s / n, n; else print "0 0" }'; }

lan_up 4
declare -a times ratios
for run in $(seq "$RUNS"); do
  rm -rf "$T"/home-*
  mkdir -p "$T/home-Host/.torvid/quokka26"
  cp -r "$MAPSRC/maps" "$T/home-Host/.torvid/quokka26/"
  lan_run 1 "$T/host.log" "$PROBE" Host
  HOST_PID=$LAST_PID
  WH=$(lan_window "$HOST_PID" 0) || lan_fail "no host window"
  lan_click "$WH" 320 86
  lan_expect "$T/host.log" 'players: Host$' 20 "the host lists itself"
  CLIENTS=()
  for c in 2 3 4; do
    lan_join_typed "$c" $((c - 1)) "C$c" "$(lan_ip 1)"
    lan_expect "$T/C$c.log" "players: C$c\|" 20 "C$c joins"
    CLIENTS+=("$LAST_PID")
  done
  sleep 4 # quiet spans before the choice
  before=$(lan_lines "$T/host.log")
  lan_click "$WH" 100 280 # the host's own map: the second line
  t0=""
  for _ in $(seq 500); do
    grep -q '^Chose map "Big yard"' "$T/host.log" && { t0=$(now_ms); break; }
    sleep 0.01
  done
  [ -n "$t0" ] || lan_fail "the host did not choose the map"
  from=$(lan_lines "$T/host.log")
  t1=""
  for _ in $(seq 3000); do
    if grep -q '^Received map "Big yard"' "$T/C2.log" "$T/C3.log" "$T/C4.log" 2>/dev/null &&
       [ "$(grep -l '^Received map "Big yard"' "$T/C2.log" "$T/C3.log" "$T/C4.log" | wc -l)" = 3 ]; then
      t1=$(now_ms)
      break
    fi
    sleep 0.01
  done
  [ -n "$t1" ] || lan_fail "not every client received the map"
  to=$(lan_lines "$T/host.log")
  sleep 1
  quiet=$(spans "$T/host.log" 1 "$before")
  during=$(spans "$T/host.log" "$from" "$((to + 2))")
  size=$(grep -oE '\(([0-9]+) bytes' "$T/host.log" | tail -n 1 | tr -dc 0-9)
  q=${quiet% *} d=${during% *}
  ratio=$(awk -v a="$q" -v b="$d" 'BEGIN { if (a > 0) printf "%.3f", b / a; else print "nan" }')
  echo "map_transfer: run $run: $size bytes to 3 clients in $((t1 - t0)) ms; host frame $q us quiet, $d us while sending (${during#* } spans): ${ratio}x"
  times+=($((t1 - t0)))
  ratios+=("$ratio")
  kill -9 "$HOST_PID" "${CLIENTS[@]}" 2>/dev/null
  wait "$HOST_PID" "${CLIENTS[@]}" 2>/dev/null
  sleep 1
done
echo "map_transfer: times ms: ${times[*]}; frame-time ratios: ${ratios[*]} (aim: <= 1.1x, under 2000 ms)"
