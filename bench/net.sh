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
#                                  memory at the start, after a minute and at
#                                  the end, the delay
#                                  over the first and the last minute; with
#                                  NET_TSAN_REPORTS=DIR (a ThreadSanitizer
#                                  build), every process's reports go to DIR
#                                  and any report fails the soak
#   bench/net.sh flood [SECONDS]   the host's frame time (mean, 99th
#                                  percentile) and CPU time per frame while a
#                                  joined raw peer floods it with join requests
#                                  and garbage, against the same match without
#                                  the flood: SECONDS (default 30) without,
#                                  SECONDS with, twice over, side by side
#   bench/net.sh lag [SECONDS]     one host and one client whose link is
#                                  delayed (vde_switch and wirefilter between
#                                  the namespaces): none, 10, 25, 50, 75 ms and
#                                  40 +- 20 ms each way. Per setting, SECONDS
#                                  (default 45) of play: the client's own move
#                                  (median, p99 frames), the share of frames in
#                                  which the host's player, walking without a
#                                  stop, was drawn where it was the frame
#                                  before, the longest such freeze (frames),
#                                  the client's corrections of its predicted
#                                  own player per minute and the largest (px),
#                                  and the round trip the client measured (ms)
#
# The host and the other clients hold random arrows and jump (no throwing,
# so nobody is hurt and the match lasts); the measured client presses right
# and left in turn by itself (net_probe's "delay" input). NET_SLOW_MS=N makes
# the measuring client sleep N ms after every frame. Frames are held 16 ms
# apart counting from the end of the last one, so only a sleep beyond that
# slows it: with 25 it is a machine too slow to keep up with the host. Needs root (network namespaces); BUILD names the build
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

# join_from_list WINDOW LOG NAME: "Join game", the host's line, "Join" (clicks
# only: typing is unreliable on a slow game, such as a ThreadSanitizer build).
join_from_list() {
  local from
  lan_click "$1" 320 126
  lan_wait "$2" 'state: 3$' 30 || return 1
  lan_wait "$2" "games: [0-9]+: Host's game" 30 || return 1
  for _ in 1 2 3 4 5; do
    from=$(lan_lines "$2")
    lan_click "$1" 100 72
    lan_click "$1" 100 446
    lan_wait "$2" "players: $3" 20 "$from" && return 0
  done
  return 1
}

# start_session N: host on machine 1, clients on 2..N (machine 2 measures),
# everybody in the match; sets PIDS.
start_session() {
  local n=$1 i w
  PIDS=()
  lan_run 1 "$T/m1.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT="${HOST_INPUT:-random:1}" "$PROBE" Host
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
    lan_run "$i" "$T/m$i.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=$input RB_NETPROBE_SLOW=$slow \
      RB_NETPROBE_WATCH=1 "$PROBE" "P$i"
    PIDS+=("$LAST_PID")
    w=$(lan_window "$LAST_PID" $((i - 1))) || die "no window for machine $i"
    join_from_list "$w" "$T/m$i.log" "P$i" || die "machine $i did not join"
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

# A soak with a ThreadSanitizer build: each process writes its reports to
# NET_TSAN_REPORTS (tsan.PID); the end of the soak counts them. Mesa's
# uninstrumented renderer is left out (bench/tsan.supp).
if [ -n "${NET_TSAN_REPORTS:-}" ]; then
  mkdir -p "$NET_TSAN_REPORTS"
  export TSAN_OPTIONS="log_path=$NET_TSAN_REPORTS/tsan halt_on_error=0 second_deadlock_stack=1 suppressions=$SRC/bench/tsan.supp ${TSAN_OPTIONS:-}"
fi
tsan_reports() {
  [ -n "${NET_TSAN_REPORTS:-}" ] || return 0
  local n
  n=$(cat "$NET_TSAN_REPORTS"/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer')
  echo "net: ThreadSanitizer: $n reports (in $NET_TSAN_REPORTS)"
  if [ "$n" != 0 ]; then
    cat "$NET_TSAN_REPORTS"/tsan.* | grep -A12 '^WARNING: ThreadSanitizer' | head -120
    return 1
  fi
}

case "$MODE" in lag) lan_up 2 ;; *) lan_up 4 ;; esac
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
  # A second reading once the game has warmed up (caches, the allocator's
  # arenas), so growth after it stands apart from the first minute's.
  declare -a warm_rss
  for i in 0 1 2 3; do warm_rss[$i]=$(rss "${PIDS[$i]}"); done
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
    echo "net: machine $((i + 1)) memory (VmRSS kB): start ${start_rss[$i]}, after a minute ${warm_rss[$i]}, end $(rss "$pid"); $(lan_last "$log" fps) frames a second at the end"
  done
  echo "net: delay in frames (median p99 samples): first minute $(delays "$a" "$b" | stats); last minute $(delays "$c" '$' | stats); $(unmoved "$a" '$') presses without a move; $(client_notes)"
  echo "net: $MIN minutes, $crashes crashes or lost connections"
  stop_session
  tsan_reports || crashes=$((crashes + 1))
  [ "$crashes" = 0 ]
  ;;
flood)
  SEC=${2:-30}
  PIDS=()
  lan_run 1 "$T/m1.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=random:1 "$PROBE" Host
  PIDS+=("$LAST_PID")
  host_w=$(lan_window "$LAST_PID" 0) || die "no host window"
  lan_click "$host_w" 320 86
  lan_wait "$T/m1.log" 'players: Host$' 20 || die "the host did not start"
  lan_run 2 "$T/m2.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=random:2 "$PROBE" P2
  PIDS+=("$LAST_PID")
  w=$(lan_window "$LAST_PID" 1) || die "no window for machine 2"
  join_from_list "$w" "$T/m2.log" P2 || die "machine 2 did not join"
  lan_run 3 "$T/flood.log" "$BUILD/net_peer" flood "$(lan_ip 1)" Flood $((SEC * 4 + 120)) off
  FLOOD=$LAST_PID
  lan_wait "$T/m1.log" 'players: Host\|P2\|Flood$' 20 || die "the flooding peer did not join"
  lan_click "$host_w" 115 446
  lan_wait "$T/flood.log" '^started$' 30 || die "the match did not start"
  sleep 15 # the match settles
  declare -a quiet flooded
  for round in 1 2; do
    a=$(lan_lines "$T/m1.log"); sleep "$SEC"; b=$(lan_lines "$T/m1.log")
    quiet+=("$a $b")
    kill -USR1 "$FLOOD"
    sleep 2 # the flood fills the connection
    a=$(lan_lines "$T/m1.log"); sleep "$SEC"; b=$(lan_lines "$T/m1.log")
    flooded+=("$a $b")
    kill -USR1 "$FLOOD"
    sleep 2
  done
  # every "frames:" line of the phases of one kind, averaged
  phase_stats() {
    local r
    for r in "$@"; do set -- $r; sed -n "$1,$2p" "$T/m1.log"; done | sed -n -E 's/^[0-9]+ frames: //p' |
      awk '{ m += $1; p += $2; c += $3; n++ } END { if (n) printf "%.2f %.2f %.3f %d", m / n / 1000, p / n / 1000, c / n / 1000, n; else print "- - - 0" }'
  }
  q=$(phase_stats "${quiet[@]}")
  f=$(phase_stats "${flooded[@]}")
  set -- $q; qm=$1; qp=$2; qc=$3
  set -- $f; fm=$1; fp=$2; fc=$3
  kill -TERM "$FLOOD" 2>/dev/null
  echo "net: host frame time in ms (mean p99), CPU ms per frame, over 600-frame spans: without the flood $qm $qp $qc; with it $fm $fp $fc"
  awk -v a="$qm" -v b="$fm" -v c="$qp" -v d="$fp" -v e="$qc" -v f="$fc" 'BEGIN { if (a > 0 && c > 0 && e > 0) printf "net: flood/quiet: mean frame time %.3fx, p99 %.3fx, CPU per frame %.3fx (aim: mean within 1.2x)\n", b / a, d / c, f / e }'
  grep -q 'popup: 1' "$T/m2.log" && echo "net: THE CLIENT LOST ITS CONNECTION"
  grep -q 'popup: 1' "$T/m1.log" && echo "net: THE HOST LOST ITS OWN CONNECTION"
  echo "net: the peer: $(grep -a 'flood: [0-9]' "$T/flood.log" || echo still flooding)"
  stop_session
  ;;
lag)
  SEC=${2:-45}
  echo "net: lag: one-way delay | own move median p99 (frames) | remote stalled frames % | longest freeze (frames) | corrections/min largest (px) | round trip (ms)"
  export HOST_INPUT=pace
  for setting in 0:0 10:0 25:0 50:0 75:0 40:20; do
    lan_lag 2 "${setting%:*}" "${setting#*:}"
    start_session 2
    sleep 5
    a=$(lan_lines "$T/m2.log")
    sleep "$SEC"
    kill -0 "${PIDS[1]}" 2>/dev/null || die "the client died"
    own=$(delays "$a" '$' | stats)
    watch=$(sed -n "$a,\$p" "$T/m2.log" | sed -n -E 's/^[0-9]+ watch: //p' |
      awk '{ f += $1; s += $2; if ($3 > l) l = $3 } END { if (f) printf "%.1f %d", 100 * s / f, l; else print "- -" }')
    corr=$(sed -n "$a,\$p" "$T/m2.log" | sed -n -E 's/^[0-9]+ corrections: //p' | sed -n '1p;$p' | tr '\n' ' ' |
      awk -v sec="$SEC" '{ if (NF >= 4) printf "%.1f %d", ($3 - $1) * 60 / sec, $4; else print "- -" }')
    [ -n "$corr" ] || corr="- -"
    rtt=$(lan_last "$T/m2.log" rtt)
    label=${setting%:*}
    [ "${setting#*:}" != 0 ] && label="$label+-${setting#*:}"
    set -- $own
    echo "net: lag: $label ms | $1 $2 | $(echo "$watch" | cut -d' ' -f1) | $(echo "$watch" | cut -d' ' -f2) | $corr | ${rtt:--} ($(client_notes))"
    stop_session
  done
  lan_lag 2 0 0
  ;;
*)
  echo "usage: bench/net.sh bench [MINUTES] | bench/net.sh soak MINUTES | bench/net.sh flood [SECONDS] | bench/net.sh lag [SECONDS]" >&2
  exit 2
  ;;
esac
