#!/usr/bin/env bash
# What a screen reader hears from the built program, under Xvfb with a session bus of the test's
# own, the real accessibility bus (at-spi-bus-launcher) and an AT-SPI client of the test's own.
# Run inside tests/sandbox; the set lands on the clock shim's virtual clock.
#
#   accessibility_test.sh CASE TIME_SERVER CLOCK_SHIM LISTENER PROGRAM
#   CASE: set, refused (the set is refused), silent (the server says nothing: the error box, then
#         the waiting window, which a click closes)
set -euo pipefail
"$(dirname "$0")/../sandbox" --check || { echo "run me in tests/sandbox"; exit 1; }
# A session of the run's own: its bus, and a home and runtime folder where the accessibility bus
# puts its socket and its settings, so that runs side by side never meet. The bus and the
# services it starts write into a log of the session's, which is shown once the session is over:
# none of them holds the caller's output.
if [ -z "${CHRONAVO_OWN_SESSION_BUS:-}" ]; then
  session=$(mktemp -d)
  mkdir -m 0700 "$session/runtime" "$session/home"
  CHRONAVO_OWN_SESSION_BUS=1 HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime" \
    dbus-run-session -- "$0" "$@" >"$session/log" 2>&1 && code=0 || code=$?
  cat "$session/log"
  rm -rf "$session"
  exit $code
fi
case_name=$1 time_server=$2 clock_shim=$3 listener=$4 program=$5
test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
explain_failure() {
  echo "heard:"; cat "$work/heard" 2>/dev/null
  echo "the program's standard error:"; cat "$work/err" 2>/dev/null
}

# shellcheck source=../fixtures/virtual_display.sh
. "$fixtures/virtual_display.sh"
start_virtual_display "$work" || fail "no X server"
started "$virtual_display_pid"
"$listener" >"$work/heard" 2>"$work/listener.log" &
started $!
wait_for 30 grep -q '^listening$' "$work/heard" || fail "the client did not listen: $(cat "$work/listener.log")"

environment=(LC_ALL=de_DE.UTF-8 TZ=Europe/Berlin)
shim=()
case $case_name in
  set) script=(send:E99EB6C5 close)
       shim=("$fixtures/with_clock_shim" "$clock_shim")
       environment+=(CHRONAVO_SHIM_NOW=1710504002.4) ;;
  refused) script=(send:E99EB6C5 close) ;;
  silent) script=(silence) ;;
  *) fail "unknown case" ;;
esac
"$time_server" --port 37 "${script[@]}" >"$work/server" 2>&1 &
started $!
wait_for 10 test -s "$work/server" || fail "the time server did not start"
"${shim[@]}" env "${environment[@]}" "$program" 127.0.0.1 >"$work/out" 2>"$work/err" &
app=$!
started "$app"

heard() { grep -qF "$1" "$work/heard"; }
case $case_name in
  set)
    wait_for 30 heard "object:state-changed:showing 1|notification|old: 15.03.2024 13:00:02, slow: 02sec, new: 15.03.2024 13:00:05|" ||
      fail "the notification with the three lines was not heard"
    ;;
  refused)
    wait_for 30 heard "object:state-changed:showing 1|notification|Error while setting time!|" ||
      fail "the refused set was not heard"
    ;;
  silent)
    # The box is an alert with the focus on its button: Qt announces it itself.
    wait_for 30 heard "|alert|" || fail "the error box was not heard"
    box=$(xdotool search --onlyvisible --name '^Chronavo\.\.\.$' | while read -r id; do
      xdotool getwindowgeometry "$id" | grep -q 'Geometry: 169x42$' || echo "$id"; done | head -1)
    [ -n "$box" ] || fail "no error box to answer"
    xdotool windowfocus --sync "$box" key Return
    wait_for 30 heard "object:state-changed:showing 1|notification|Bitte warten ...|The clock was not set: the error message said why. A click on its middle or bottom line, or Esc or Enter, closes it." ||
      fail "the waiting window was not heard with its description"
    xdotool mousemove 939 21 click 1
    ;;
esac
wait_for 60 sh -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
# The window's going is heard: the process ends at once after its loop, but not before the
# screen reader was told.
window=$(grep -F "showing 1|notification|" "$work/heard" | tail -1 | sed 's/.*|//')
wait_for 10 grep -qE "^object:state-changed:showing 0\|.*\|$window\$" "$work/heard" ||
  fail "the window's going was not heard"
echo "heard, in order:"
cat "$work/heard"
echo "PASS ($case_name)"
