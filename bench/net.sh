#!/bin/bash
# Network benchmark and soak: real game processes (net_probe: the game plus a
# report) on a LAN of network namespaces made here, one virtual display.
#
#   bench/net.sh bench [MINUTES]   the delay from a key press on a client to
#                                  that client drawing its own player moved, in
#                                  frames (median, 99th percentile), with 2 and
#                                  with 4 game processes, over the first minute
#                                  of play and over the minute after MINUTES
#                                  (default 5) of play; the late/early ratio
#                                  must stay near 1 (no growing delay)
#   bench/net.sh soak MINUTES      4 processes for MINUTES: crashes and lost
#                                  connections (none expected), each process's
#                                  memory at the start and the end, the delay
#                                  over the first and the last minute
#
# The host and the other clients hold random arrows and jump (no throwing,
# so nobody is hurt and the match lasts); the measured client presses right
# and left in turn by itself (net_probe's "delay" input). NET_SLOW_MS=N makes
# every frame of the measuring client N ms longer: a machine too slow to keep
# up with the host. Needs root (network namespaces); BUILD names the build
# directory (default build).
set -u
MODE=${1:-bench}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${BUILD:-$SRC/build}" && pwd)
PROBE=$BUILD/net_probe
[ -x "$PROBE" ] || { echo "net: no $PROBE (build first)" >&2; exit 1; }
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

die() {
  echo "net: $*" >&2
  lan_dump 8 >&2
  exit 1
}

# start_session N: host on machine 1, clients on 2..N (machine 2 measures),
# everybody in the match; sets PIDS.
start_session() {
  local n=$1 i w
  PIDS=()
  lan_run 1 "$T/m1.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=random:1 "$PROBE" Host
  PIDS+=("$LAST_PID")
  w=$(lan_window "$LAST_PID" 0) || die "no host window"
  local host_w=$w
  lan_click "$w" 320 86
  lan_wait "$T/m1.log" 'players: Host$' 20 || die "the host did not start"
  for i in $(seq 2 "$n"); do
    local input=random:$i
    [ "$i" = 2 ] && input=delay
    local slow=0
    [ "$i" = 2 ] && slow=${NET_SLOW_MS:-0}
    lan_run "$i" "$T/m$i.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=$input RB_NETPROBE_SLOW=$slow "$PROBE" "P$i"
    PIDS+=("$LAST_PID")
    w=$(lan_window "$LAST_PID" $((i - 1))) || die "no window for machine $i"
    lan_click "$w" 320 126
    lan_wait "$T/m$i.log" 'state: 3$' 20 || die "machine $i: no join list"
    lan_click "$w" 585 446
    lan_wait "$T/m$i.log" 'state: 4$' 20 || die "machine $i: no address screen"
    lan_type_checked "$w" "$T/m$i.log" "$(lan_ip 1)" || die "machine $i: cannot type"
    lan_click "$w" 100 216
    lan_wait "$T/m$i.log" "players: P$i" 20 || die "machine $i did not join"
  done
  lan_click "$host_w" 115 446
  for i in $(seq 1 "$n"); do lan_wait "$T/m$i.log" 'state: 7$' 30 || die "machine $i did not start"; done
}

stop_session() {
  kill -9 "${PIDS[@]}" 2>/dev/null
  wait "${PIDS[@]}" 2>/dev/null
  sleep 0.5
}

# The delays measured (frames) in lines FROM..TO of the measuring client's log.
delays() { sed -n "$1,$2p" "$T/m2.log" | sed -n -E 's/^[0-9]+ delay: ([0-9]+)$/\1/p'; }
# Presses that moved nothing within 600 frames, in lines FROM..TO.
unmoved() { sed -n "$1,$2p" "$T/m2.log" | grep -c 'delay: none'; }
# What else happened to the measuring client: frames a second, a lost connection.
client_notes() {
  local n="host $(lan_last "$T/m1.log" fps) fps, measuring client $(lan_last "$T/m2.log" fps) fps"
  grep -q 'popup: 1' "$T/m2.log" && n="$n, measuring client LOST ITS CONNECTION"
  echo "$n"
}
# "median p99 count" of numbers on standard input.
stats() {
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - 0"; exit }
    m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)]; if (p == "") p = v[NR]
    print m, p, NR }'
}
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo gone; }

# measure N MINUTES: prints the early and late figures of one session.
measure() {
  local n=$1 minutes=$2 a b c early late
  start_session "$n"
  a=$(lan_lines "$T/m2.log")
  sleep 60
  b=$(lan_lines "$T/m2.log")
  sleep $(( (minutes - 1) * 60 ))
  c=$(lan_lines "$T/m2.log")
  sleep 60
  early=$(delays "$a" "$b" | stats)
  late=$(delays "$c" '$' | stats)
  for i in $(seq 1 "$n"); do kill -0 "${PIDS[$((i - 1))]}" 2>/dev/null || die "machine $i died"; done
  NOTES="$(unmoved "$a" "$b") and $(unmoved "$c" '$') presses without a move; $(client_notes)"
  echo "$early|$late" >"$T/result"
  stop_session
}

lan_up 4
case "$MODE" in
bench)
  MIN=${2:-5}
  echo "net: key press to own player drawn moved, in frames (median p99 samples)"
  for n in 2 4; do
    measure "$n" "$MIN"
    r=$(cat "$T/result")
    early=${r%|*}
    late=${r#*|}
    set -- $early; em=$1; ep=$2
    set -- $late; lm=$1; lp=$2
    ratio=$(awk -v a="$em" -v b="$lm" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "-" }')
    echo "net: $n processes: first minute $early; after $MIN minutes $late; median late/early $ratio ($NOTES)"
  done
  ;;
soak)
  MIN=${2:?usage: bench/net.sh soak MINUTES}
  start_session 4
  sleep 5
  declare -a start_rss
  for i in 0 1 2 3; do start_rss[$i]=$(rss "${PIDS[$i]}"); done
  a=$(lan_lines "$T/m2.log")
  sleep 60
  b=$(lan_lines "$T/m2.log")
  [ "$MIN" -gt 2 ] && sleep $(( (MIN - 2) * 60 ))
  c=$(lan_lines "$T/m2.log")
  sleep 60
  crashes=0
  for i in 0 1 2 3; do
    pid=${PIDS[$i]}
    log=$T/m$((i + 1)).log
    if ! kill -0 "$pid" 2>/dev/null; then echo "net: machine $((i + 1)) crashed"; crashes=$((crashes + 1)); fi
    grep -q 'popup: 1' "$log" && { echo "net: machine $((i + 1)) lost its connection"; crashes=$((crashes + 1)); }
    [ "$(lan_last "$log" state)" = 7 ] || { echo "net: machine $((i + 1)) left the match"; crashes=$((crashes + 1)); }
    echo "net: machine $((i + 1)) memory (VmRSS kB): start ${start_rss[$i]}, end $(rss "$pid"); $(lan_last "$log" fps) frames a second at the end"
  done
  echo "net: delay in frames (median p99 samples): first minute $(delays "$a" "$b" | stats); last minute $(delays "$c" '$' | stats); $(unmoved "$a" '$') presses without a move; $(client_notes)"
  echo "net: $MIN minutes, $crashes crashes or lost connections"
  stop_session
  [ "$crashes" = 0 ]
  ;;
*)
  echo "usage: bench/net.sh bench [MINUTES] | bench/net.sh soak MINUTES" >&2
  exit 2
  ;;
esac
