# xvfb.sh - starts a private virtual display (Xvfb, Mesa's software OpenGL
# behind it) for the tests and benchmarks; sourced by sh and bash scripts.
#
#   xvfb_start GEOMETRY DIR [PREFIX...]
#       starts Xvfb with a screen of GEOMETRY (e.g. 1024x768x24), its log in
#       DIR/xvfb.log, through the command PREFIX if given (e.g. setsid); it
#       holds none of the caller's output (a display may outlive its script);
#       waits until it serves; sets XVFB (its pid) and exports DISPLAY.
#       Returns 1 (and says why) when no display could be started.
#
# Why the display number is chosen here and not by Xvfb (-displayfd alone):
# a server listens on an abstract socket, which only processes of its own
# network namespace see, and on the file /tmp/.X11-unix/X<n>, which the
# games of the LAN tests (in namespaces of their own) connect through. An
# Xvfb that ends closes its abstract socket first and removes its file a
# moment later; a new Xvfb picking numbers by itself takes that number in
# between (the abstract socket is free), makes its own file, and loses it
# to the old server's removal: every client in a network namespace then
# fails to open its window ("No available video device"). On a busy machine
# with many tests starting and ending displays this happens. So each number
# is taken with a lock that the Xvfb process itself holds until it has
# completely ended, numbers come from a range of their own (above those
# that Xvfb's own choice and desktop sessions use), and a number that
# another server holds is skipped.
xvfb_start() {
  _xg=$1 _xd=$2
  shift 2
  _xn=$((100 + $$ % 400))
  _xtries=0
  while [ $_xtries -lt 100 ]; do
    rm -f "$_xd/xvfb.disp"
    # The subshell takes the lock on fd 9 and becomes Xvfb, which keeps it.
    (
      flock -n 9 || exit 99
      exec "$@" Xvfb ":$_xn" -displayfd 3 -screen 0 "$_xg" -nolisten tcp -noreset 3>"$_xd/xvfb.disp" \
        </dev/null >"$_xd/xvfb.log" 2>&1
    ) 9>"/tmp/.rootbrawl-xvfb-$_xn.lock" &
    XVFB=$!
    _xi=0
    while [ ! -s "$_xd/xvfb.disp" ] && kill -0 "$XVFB" 2>/dev/null && [ $_xi -lt 1000 ]; do
      sleep 0.02
      _xi=$((_xi + 1))
    done
    if [ -s "$_xd/xvfb.disp" ]; then
      DISPLAY=:$_xn
      export DISPLAY
      return 0
    fi
    kill "$XVFB" 2>/dev/null
    wait "$XVFB" 2>/dev/null
    # Taken (by a lock of ours or another server): the next number.
    _xn=$((_xn + 1))
    [ $_xn -lt 500 ] || _xn=100
    _xtries=$((_xtries + 1))
  done
  echo "xvfb: no display could be started (last log: $(tail -n 2 "$_xd/xvfb.log" 2>/dev/null))" >&2
  return 1
}
