#!/usr/bin/env bash
# The Linux program where the display is hostile: it must end in bounded time with one line that
# says why, and with status 1, before any server is asked; where the window system is fine, what
# Qt says while it starts reaches standard error. Run inside tests/sandbox.
#
#   display_test.sh CASE TIME_SERVER PROGRAM
#   CASE: stalled (an X server that takes the connection and never answers), refused (one that
#         refuses the connection: no authorisation), endless-authority (XAUTHORITY is /dev/zero),
#         qt-messages (QT_LOGGING_RULES asks Qt for its lines, on a display that works)
set -euo pipefail
test_case=$1 time_server=$2 program=$3
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
explain_failure() { echo "the program's standard error:"; cat "$work/stderr" 2>/dev/null; }

"$time_server" --port 37 send:E99EB6C5 close >"$work/server" 2>"$work/server.log" &
started $!
wait_for 10 test -s "$work/server" || fail "the time server did not start"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# run SECONDS VARIABLE=VALUE...: the program as a user starts it, which must end within SECONDS
run() {
  local limit=$1 began
  shift
  began=$(now_ms)
  code=0
  timeout "$limit" env "$@" LC_ALL=C "$program" 127.0.0.1 >"$work/stdout" 2>"$work/stderr" ||
    code=$?
  took=$(($(now_ms) - began))
  [ "$code" != 124 ] || fail "still running after $limit s"
}
# expect_the_line REASON: status 1, and standard error the one line with that reason
expect_the_line() {
  [ "$code" = 1 ] || fail "exit status $code"
  local line="chronavo: no display to show the window on ($1); chronavo --no-window sets the clock without one"
  [ "$(cat "$work/stderr")" = "$line" ] || fail "said '$(cat "$work/stderr")', not '$line'"
  [ ! -s "$work/stdout" ] || fail "printed $(cat "$work/stdout")"
}

case $test_case in
  stalled)
    # A listener on the display's socket whose queue takes the connection: nobody reads it.
    mkdir -p /tmp/.X11-unix
    python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
print("listening", flush=True)
time.sleep(120)' /tmp/.X11-unix/X77 >"$work/listener" &
    started $!
    wait_for 10 grep -q listening "$work/listener" || fail "the listener did not start"
    run 30 DISPLAY=:77
    expect_the_line "DISPLAY is :77, and no connection to the X server there stood within 5 s"
    echo "ended after $took ms"
    # The limit it names, not one far beyond: the start and the end of a busy machine's run add
    # seconds at most.
    [ "$took" -ge 5000 ] && [ "$took" -lt 15000 ] || fail "the 5 s limit ended after $took ms"
    ;;
  refused | endless-authority)
    # An X server that asks for a cookie, which the program is not given, or given endlessly.
    xauth -f "$work/authority" add :88 . 0123456789abcdef0123456789abcdef
    Xvfb :88 -auth "$work/authority" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    started $!
    wait_for 30 env DISPLAY=:88 XAUTHORITY="$work/authority" xdpyinfo >/dev/null 2>&1 ||
      fail "no X server: $(cat "$work/xvfb.log")"
    if [ "$test_case" = refused ]; then
      run 30 DISPLAY=:88 XAUTHORITY="$work/no-authority"
      expect_the_line "DISPLAY is :88, and the X server there refused the connection: Authorization required, but no authorization protocol specified"
    else
      run 30 DISPLAY=:88 XAUTHORITY=/dev/zero
      expect_the_line "DISPLAY is :88, and no connection to the X server there stood within 5 s"
    fi
    ;;
  qt-messages)
    # shellcheck source=../fixtures/virtual_display.sh
    . "$fixtures/virtual_display.sh"
    start_virtual_display "$work" || fail "no X server"
    started "$virtual_display_pid"
    run 60 DISPLAY="$DISPLAY" QT_LOGGING_RULES='qt.qpa.*=true'
    [ "$code" = 0 ] || fail "exit status $code"
    grep -q '^qt\.qpa\.' "$work/stderr" || fail "Qt's lines did not reach standard error"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($test_case)"
