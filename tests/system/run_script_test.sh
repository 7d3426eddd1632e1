#!/usr/bin/env bash
# scripts/run as a new user starts it, from a clean clone, where there is no display and no
# network: it must end by itself, with the program's status. Run inside tests/sandbox; the set
# lands on the clock shim's virtual clock.
#
#   run_script_test.sh SOURCE_DIR TIME_SERVER CLOCK_SHIM
set -euo pipefail
source_dir=$1 time_server=$2 clock_shim=$3
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
explain_failure() { echo "standard error:"; cat "$work/err" 2>/dev/null; }

git clone --quiet "$source_dir" "$work/clone"
unset DISPLAY WAYLAND_DISPLAY

# No server: the build, then the program's network error, and status 1.
code=0
"$work/clone/scripts/run" 127.0.0.1 >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 1 ] || fail "exit status $code against no server"
grep -qx "scripts/run: no display, so no window: chronavo --no-window prints what it would show" \
  "$work/err" || fail "no word of the missing display"
grep -qx "Verbindung abgelehnt." "$work/err" || fail "no network error's text"
[ ! -s "$work/out" ] || fail "printed $(cat "$work/out")"

# The scripted server, the clock three seconds slow when the set-up began: the clock is set, the
# lines printed (the offset by its shape, since the set-up and the build's check take their time
# on the shim's clock too).
"$time_server" --port 37 now close >"$work/server-log" 2>&1 &
started $!
wait_for 5 test -s "$work/server-log" || fail "the time server did not start"
code=0
"$fixtures/with_clock_shim" "$clock_shim" env CHRONAVO_SHIM_NOW=$(($(date +%s) - 3)) \
  CHRONAVO_SHIM_LOG="$work/sets" "$work/clone/scripts/run" 127.0.0.1 >"$work/out" 2>"$work/err" ||
  code=$?
[ "$code" = 0 ] || fail "exit status $code against the scripted server"
[[ "$(cat "$work/out")" =~ ^old:\ .*$'\n'slow:\ .+$'\n'new:\ .*$ ]] ||
  fail "printed '$(cat "$work/out")'"
[ "$(wc -l <"$work/sets")" = 1 ] || fail "clock sets: $(cat "$work/sets" 2>/dev/null)"
echo PASS
