# netlan.sh - shell functions the network tests and benchmarks source: a LAN
# of network namespaces, one virtual display, game processes in the
# namespaces, and a player's clicks and keys on their windows.
#
# The LAN: a bridge in a namespace of its own and one namespace per machine
# (10.77.0.N/24 on eth0, with a default route so broadcasts leave), all named
# with a prefix unique to the run. Nothing touches the machine's own network.
# lan_cleanup (installed on EXIT by lan_up) kills every process inside the
# namespaces and removes them, also when the test fails.
#
# Needs: root (ip netns; without it lan_up ends the test as skipped, status
# 77), iproute2, Xvfb, xdotool, imagemagick.
#   lan_up N            namespaces ${LAN}1..N and the bridge; Xvfb; sets DISPLAY
#   lan_ip I            10.77.0.I
#   lan_run I LOG CMD.. runs CMD in machine I, output to LOG; sets LAST_PID
#   lan_window PID [SLOT]  waits for the process's window, moves it to a place of
#                       its own on the display (SLOT 0-8, a 3 x 3 grid); prints its id
#   lan_click W X Y     a click as a player makes it (button held for a few frames)
#   lan_type W TEXT     focuses the window, types the text
#   lan_type_checked W LOG TEXT  types into the address entry until the probe's
#                       log shows "address: TEXT" (keys can be lost on a busy machine)
#   lan_key W KEY..     focuses the window, presses and releases keys
#   lan_host CMD..      machine 1 runs CMD (the game "Host", window slot 0, log
#                       LAN_T/host.log) and clicks "Host game"; sets HOST_PID and WH
#   lan_join_typed I SLOT NAME ADDRESS  net_probe ($PROBE) as NAME in machine I (its
#                       window in SLOT, its log LAN_T/NAME.log) goes to the address screen,
#                       types ADDRESS and clicks "Join"; sets LAST_PID and LAST_W
#   lan_wait LOG REGEX [SECONDS [FROM]]  true once a line of LOG (from line FROM on) matches
#   lan_lines LOG       the number of lines LOG has now (a FROM for later waits)
#   lan_last LOG KEY    the value of the last "<frame> KEY: value" line of a probe log
#   lan_pos LOG I       the last drawn position "x y" of object I in a probe log
#   lan_settled LOG I   waits (30 s at most) until object I has stayed put in LOG for
#                       a second; prints its position, false when it never did
#   lan_lag I MS [JITTER]  delays both directions of machine I's link by MS +- JITTER ms
#                       (vde_switch and wirefilter: the kernel has no netem); 0 0 gives
#                       the plain link back. Machines use CUBIC, the congestion control of
#                       Debian's and Windows' defaults
#   lan_dump [N]        the last N (default 12) lines of every log in LAN_T, position lines left out
#   lan_fail TEXT       says "$LAN_TEST: FAIL: TEXT", dumps the logs, exits 1
#   lan_expect LOG REGEX SECONDS WHAT  lan_wait, or lan_fail naming WHAT

LAN=${LAN:-rb$$n}
LAN_T=${LAN_T:-$(mktemp -d)}
LAN_N=0
LAN_XVFB=""
LAN_LAG_PIDS=""

lan_cleanup() {
  local i ns
  disown -a 2>/dev/null # no job notices for what is killed here
  for i in $(seq 1 "$LAN_N") sw; do
    ns=$LAN$i
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
  done
  for i in $(seq 1 "$LAN_N") sw; do ip netns del "$LAN$i" 2>/dev/null; done
  [ -n "$LAN_XVFB" ] && kill "$LAN_XVFB" 2>/dev/null
  rm -rf "$LAN_T"
}

lan_ip() { echo "10.77.0.$1"; }

lan_up() {
  LAN_N=$1
  trap lan_cleanup EXIT
  for tool in ip Xvfb xdotool import convert; do
    command -v $tool >/dev/null || { echo "netlan: $tool is missing (tools/install-deps)" >&2; exit 1; }
  done
  # Without the right to make namespaces the test skips (status 77): it never
  # hosts a game in the machine's own network.
  ip netns add "${LAN}sw" || { echo "netlan: cannot make network namespaces (needs root): skipped" >&2; exit 77; }
  ip -n "${LAN}sw" link add br0 type bridge
  ip -n "${LAN}sw" link set br0 up
  local i
  for i in $(seq 1 "$LAN_N"); do
    ip netns add "$LAN$i"
    ip -n "${LAN}sw" link add "p$i" type veth peer name eth0 netns "$LAN$i"
    ip -n "${LAN}sw" link set "p$i" master br0 up
    ip -n "$LAN$i" link set lo up
    ip -n "$LAN$i" addr add "$(lan_ip "$i")/24" brd + dev eth0
    ip -n "$LAN$i" link set eth0 up
    ip -n "$LAN$i" route add default dev eth0
  done
  . "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
  xvfb_start 1940x1460x24 "$LAN_T" || { echo "netlan: Xvfb did not start" >&2; exit 1; }
  LAN_XVFB=$XVFB
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
}

lan_run() {
  local i=$1 log=$2
  shift 2
  ip netns exec "$LAN$i" "$@" >"$log" 2>&1 &
  LAST_PID=$!
}

# Without a window manager every window opens at the top left: windows are
# moved apart so that clicks and screenshots reach the right one.
lan_window() {
  local w seen="" slot=${2:-0}
  for _ in $(seq 150); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name '^Rootbrawl' 2>/dev/null | tail -n 1)
    if [ -n "$w" ] && [ "$w" = "$seen" ]; then
      xdotool windowmove "$w" $((slot % 3 * 645)) $((slot / 3 * 485))
      echo "$w"
      return 0
    fi
    seen=$w
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

lan_focus() {
  xdotool mousemove --window "$1" 320 240
  xdotool windowfocus --sync "$1" 2>/dev/null
}

lan_click() {
  xdotool windowraise "$1"
  xdotool mousemove --window "$1" "$2" "$3"; sleep 0.1
  xdotool mousedown 1; sleep 0.25; xdotool mouseup 1; sleep 0.1
}

lan_type() {
  lan_focus "$1"
  xdotool type --delay 200 "$2"
}

lan_type_checked() {
  local from
  for _ in 1 2 3; do
    from=$(lan_lines "$2")
    lan_type "$1" "$3"
    lan_wait "$2" "address: $3\$" 3 "$from" && return 0
    lan_key "$1" $(printf 'BackSpace %.0s' $(seq 30))
  done
  return 1
}

lan_key() {
  local w=$1
  shift
  lan_focus "$w"
  xdotool key --delay 150 "$@"
}

# The host's own line is awaited $LAN_HOST_WAIT seconds (default 10).
lan_host() {
  lan_run 1 "$LAN_T/host.log" "$@"
  HOST_PID=$LAST_PID
  WH=$(lan_window "$HOST_PID" 0) || lan_fail "no host window"
  lan_click "$WH" 320 86 # "Host game"
  lan_expect "$LAN_T/host.log" 'players: Host$' "${LAN_HOST_WAIT:-10}" "the host lists itself"
}

lan_join_typed() {
  lan_run "$1" "$LAN_T/$3.log" "$PROBE" "$3"
  local w
  w=$(lan_window "$LAST_PID" "$2") || lan_fail "no window for $3"
  lan_click "$w" 320 126 # "Join game"
  lan_expect "$LAN_T/$3.log" 'state: 3$' 10 "$3 on the join list"
  lan_click "$w" 585 446 # "Enter IP"
  lan_expect "$LAN_T/$3.log" 'state: 4$' 10 "$3 on the address screen"
  lan_type_checked "$w" "$LAN_T/$3.log" "$4" || lan_fail "$3 cannot type the address"
  lan_click "$w" 100 216 # "Join"
  LAST_W=$w
}

lan_wait() {
  local n=$(( ${3:-10} * 10 )) from=$(( ${4:-0} + 1 ))
  for _ in $(seq "$n"); do tail -n "+$from" "$1" 2>/dev/null | grep -qaE "$2" && return 0; sleep 0.1; done
  return 1
}

lan_lines() { wc -l <"$1"; }

lan_last() { grep -E "^[0-9]+ $2: " "$1" | tail -n 1 | sed -E "s/^[0-9]+ $2: //"; }

lan_pos() { grep -aE "^[0-9]+ obj $2 " "$1" | tail -n 1 | cut -d' ' -f4,5; }

lan_settled() {
  local p q
  for _ in $(seq 30); do
    p=$(lan_pos "$1" "$2"); sleep 1; q=$(lan_pos "$1" "$2")
    [ -n "$p" ] && [ "$p" = "$q" ] && { echo "$p"; return 0; }
  done
  return 1
}

# The machine's veth end moves to a bridge of its own with a tap of a hub
# switch; the wirefilter joins that switch to a second tap on the LAN's bridge.
lan_lag() {
  local i=$1 ms=$2 jit=${3:-0} sw=${LAN}sw d=$LAN_T/vde$1 p
  for tool in vde_switch wirefilter; do
    command -v $tool >/dev/null || { echo "netlan: $tool is missing (tools/install-deps: vde2)" >&2; exit 1; }
  done
  for p in $LAN_LAG_PIDS; do kill "$p" 2>/dev/null; done
  LAN_LAG_PIDS=""
  sleep 0.3
  ip -n "$sw" link del "lag${i}a" 2>/dev/null
  ip -n "$sw" link del "lag${i}b" 2>/dev/null
  ip -n "$sw" link del "br$i" 2>/dev/null
  ip -n "$sw" link set "p$i" master br0
  for p in $(seq 1 "$LAN_N"); do ip netns exec "$LAN$p" sysctl -qw net.ipv4.tcp_congestion_control=cubic 2>/dev/null; done
  [ "$ms" = 0 ] && [ "$jit" = 0 ] && return 0
  rm -rf "$d"
  ip -n "$sw" link add "br$i" type bridge
  ip -n "$sw" link set "br$i" up
  ip -n "$sw" tuntap add "lag${i}a" mode tap
  ip -n "$sw" tuntap add "lag${i}b" mode tap
  ip -n "$sw" link set "p$i" master "br$i"
  ip -n "$sw" link set "lag${i}a" master "br$i" up
  ip -n "$sw" link set "lag${i}b" master br0 up
  ip netns exec "$sw" vde_switch --daemon --hub --tap "lag${i}a" --sock "$d" --pidfile "$d.pid" </dev/null >"$d.log" 2>&1
  for _ in $(seq 50); do [ -S "$d/ctl" ] && break; sleep 0.1; done
  local j=""
  [ "$jit" != 0 ] && j="+$jit"
  ip netns exec "$sw" setsid sh -c "sleep infinity | exec wirefilter -v $d:tap://lag${i}b -d $ms$j" </dev/null >"$d.wf" 2>&1 &
  sleep 0.5
  LAN_LAG_PIDS=$(ip netns pids "$sw" | tr '\n' ' ')
}

lan_dump() {
  local f
  for f in "$LAN_T"/*.log; do
    echo "== $f"
    grep -av ' obj ' "$f" | tail -n "${1:-12}"
  done
}

lan_fail() {
  echo "${LAN_TEST:-net}: FAIL: $*" >&2
  lan_dump 15 >&2
  exit 1
}

lan_expect() { lan_wait "$1" "$2" "${3:-10}" || lan_fail "$4: no line /$2/ in $(basename "$1")"; }
