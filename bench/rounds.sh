#!/bin/bash
# Rounds: real game processes (net_probe) on a LAN of network namespaces
# made here, one virtual display. A host, two clients and two computers
# play round after round with "Next round"; the host ends each round when
# the script touches a file (RB_NETPROBE_END), a second after every
# machine has drawn it.
#
#   bench/rounds.sh bench [PAIRS]  round turnaround (from the click on "Next
#                                  round" to every machine having drawn the new
#                                  round) against today's way back, the restart
#                                  of one game process to its menus (from the
#                                  click on "Main menu" to the new process having
#                                  drawn the menu), PAIRS (default 10) of each,
#                                  one after the other: medians, p99 and their
#                                  ratio (below 1: the next round plays before
#                                  the restart alone shows the menu)
#   bench/rounds.sh soak ROUNDS    ROUNDS rounds back to back: every process's
#                                  memory after round 2 and at the end (flat:
#                                  at most 4 MiB more: the resident size of a game moves by a MiB or two either way), no lost connection and
#                                  nobody leaving, the turnaround's median and
#                                  p99
#
# Needs root (network namespaces); BUILD names the build directory.
set -u
MODE=${1:-bench}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${BUILD:-$SRC/build}" && pwd)
PROBE=$BUILD/net_probe
[ -x "$PROBE" ] || { echo "rounds: no $PROBE (build first)" >&2; exit 1; }
LAN_TEST=rounds
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
START="115 446"; ADD="410 446"; NEXT="65 406"; MAIN_MENU="320 446"

die() {
  echo "rounds: $*" >&2
  lan_dump 20 >&2
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# click_at W X Y: a player's click; the time it is let go (a button acts on
# its release) goes to $T/t0.
click_at() {
  xdotool windowraise "$1"
  xdotool mousemove --window "$1" "$2" "$3"; sleep 0.1
  xdotool mousedown 1; sleep 0.25
  now_ms >"$T/t0"
  xdotool mouseup 1
}
started() { grep -c '^Started game as player' "$T/$1.log"; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# stats NAME FILE: median and p99 of the numbers in FILE (one a line).
stats() {
  sort -n "$2" | awk -v name="$1" '{ v[NR] = $1 } END {
    m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)]; if (p == "") p = v[NR]
    printf "%s: median %d ms, p99 %d ms over %d\n", name, m, p, NR }'
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

lan_up 4
lan_run 1 "$T/host.log" env RB_NETPROBE_END="$T/end" RB_NETPROBE_QUIET=1 "$PROBE" Host
PIDS=("$LAST_PID")
WH=$(lan_window "$LAST_PID" 0) || die "no host window"
lan_click "$WH" 320 86
lan_wait "$T/host.log" 'players: Host$' 20 || die "the host did not start"
for who in Ann:2:1 Bob:3:2; do
  IFS=: read -r name m slot <<<"$who"
  RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=random:$m lan_join_typed "$m" "$slot" "$name" "$(lan_ip 1)"
  lan_wait "$T/$name.log" "players: .*$name" 20 || die "$name did not join"
  PIDS+=("$LAST_PID")
done
lan_click "$WH" $ADD
lan_wait "$T/host.log" 'players: .*Computer 1' 10 || die "no computer"
WHO=(host Ann Bob)

# Waits until every machine has started once more than in MARKS and drawn
# the round; prints the milliseconds since $1.
declare -A MARK
mark() { local w; for w in "${WHO[@]}"; do MARK[$w]=$(started "$w"); done; }
drawn_after() {
  local t0=$1 w all
  for _ in $(seq 3000); do
    all=1
    for w in "${WHO[@]}"; do
      [ "$(started "$w")" -gt "${MARK[$w]}" ] && [ "$(lan_last "$T/$w.log" state)" = 7 ] || { all=0; break; }
    done
    [ $all = 1 ] && { echo $(($(now_ms) - t0)); return 0; }
    sleep 0.01
  done
  return 1
}
end_round() {
  sleep 1
  touch "$T/end"
  local w
  for w in "${WHO[@]}"; do
    for _ in $(seq 500); do [ "$(lan_last "$T/$w.log" state)" = 8 ] && break; sleep 0.02; done
    [ "$(lan_last "$T/$w.log" state)" = 8 ] || die "$w never reached the game-over screen"
  done
  sleep 0.5 # the standings arrive with the game over; the host's buttons are there
}

mark
lan_click "$WH" $START
drawn_after "$(now_ms)" >/dev/null || die "the first round did not start"
end_round

# One "Next round": its turnaround into $T/turn.
next_round() {
  mark
  click_at "$WH" $NEXT
  drawn_after "$(cat "$T/t0")" >>"$T/turn" || die "a round did not start on every machine"
  end_round
}

# One restart of a lone game back to its menus: into $T/restart.
RESTART_PID=""
restart_once() {
  if [ -z "$RESTART_PID" ]; then
    lan_run 4 "$T/solo.log" env RB_NETPROBE_QUIET=1 "$PROBE" Solo
    RESTART_PID=$LAST_PID
  fi
  local w from t0
  w=$(lan_window "$RESTART_PID" 3) || die "no window for the restarting game"
  from=$(lan_lines "$T/solo.log")
  lan_click "$w" 320 86 # "Host game": alone, the match ends at once
  lan_wait "$T/solo.log" 'players: Solo$' 20 "$from" || die "Solo did not host"
  lan_click "$w" $START
  for _ in $(seq 500); do [ "$(lan_last "$T/solo.log" state)" = 8 ] && break; sleep 0.02; done
  sleep 0.5
  from=$(lan_lines "$T/solo.log")
  click_at "$w" $MAIN_MENU
  t0=$(cat "$T/t0")
  for _ in $(seq 3000); do
    tail -n "+$((from + 1))" "$T/solo.log" | grep -q '^1 state: 0$' && { echo $(($(now_ms) - t0)) >>"$T/restart"; return 0; }
    sleep 0.01
  done
  die "the restarted game never drew its menu"
}

case "$MODE" in
bench)
  PAIRS=${2:-10}
  for _ in $(seq "$PAIRS"); do
    next_round
    restart_once
  done
  stats "round turnaround (Next round to every machine drawing the round)" "$T/turn"
  stats "restart to the menus (Main menu to the new process drawing its menu)" "$T/restart"
  echo "ratio (turnaround / restart, medians): $(awk -v a="$(median "$T/turn")" -v b="$(median "$T/restart")" 'BEGIN { printf "%.2f", a / b }')"
  ;;
soak)
  ROUNDS=${2:?usage: bench/rounds.sh soak ROUNDS}
  [ "$ROUNDS" -ge 3 ] || die "a soak needs 3 rounds or more"
  next_round # round 2
  declare -A MEM2
  for i in "${!PIDS[@]}"; do MEM2[$i]=$(rss "${PIDS[$i]}"); done
  for r in $(seq 3 "$ROUNDS"); do
    next_round
    line="round $r:"
    for i in "${!PIDS[@]}"; do line="$line ${WHO[$i]} $(rss "${PIDS[$i]}") KiB"; done
    echo "$line"
  done
  for i in "${!PIDS[@]}"; do
    kill -0 "${PIDS[$i]}" 2>/dev/null || die "${WHO[$i]} died"
    m=$(rss "${PIDS[$i]}")
    echo "${WHO[$i]}: memory after round 2 ${MEM2[$i]} KiB, after round $ROUNDS $m KiB"
    [ $((m - MEM2[$i])) -le 4096 ] || die "${WHO[$i]}'s memory grew by $((m - MEM2[$i])) KiB"
  done
  for w in "${WHO[@]}"; do
    ! grep -q 'popup: 1$' "$T/$w.log" || die "$w lost its connection"
  done
  ! grep -q '^Player [0-9]* left$' "$T/host.log" || die "somebody left: $(grep 'left$' "$T/host.log")"
  for w in "${WHO[@]}"; do
    [ "$(started "$w")" = "$ROUNDS" ] || die "$w started $(started "$w") rounds, not $ROUNDS"
  done
  stats "round turnaround" "$T/turn"
  echo "rounds: soak of $ROUNDS rounds ok"
  ;;
*) echo "usage: bench/rounds.sh bench [PAIRS] | soak ROUNDS" >&2; exit 2 ;;
esac
