#!/usr/bin/env bash
# A Wine session that cannot start (its prefix cannot be made) says why and ends at once with a
# status that is not 0, and leaves nothing: no process of it runs on, and none holds the caller's
# standard output, which a reader would otherwise wait on for good. Run inside tests/sandbox.
#
#   wine_session_test.sh WINE_SESSION
set -euo pipefail
wine_session=$1
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox

# The processes of this sandbox, but this script and its subshells, as "pid command".
others() {
  local mine pid command
  mine=$(readlink /proc/self/ns/user)
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    [ "$(readlink "/proc/$pid/ns/user" 2>/dev/null)" = "$mine" ] || continue
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
    [ -n "$command" ] || continue  # a zombie
    [[ "$command" == *wine_session_test.sh* ]] || echo "$pid $command"
  done
}
before=$(others)

# The reader ends only when every writer has let go of the pipe; it gives up after a minute.
set +e
WINEPREFIX="$work/no/such/folder/wine" timeout 60 "$wine_session" true 2>&1 |
  timeout 60 cat >"$work/said"
statuses=("${PIPESTATUS[@]}")
set -e
[ "${statuses[1]}" = 0 ] || fail "the session's output was still held after a minute"
[ "${statuses[0]}" != 0 ] && [ "${statuses[0]}" != 124 ] ||
  fail "the session ended with status ${statuses[0]}"
grep -q '^wine-session: ' "$work/said" || fail "the session did not say why: $(cat "$work/said")"
after=$(others)
left=$(comm -13 <(echo "$before" | sort) <(echo "$after" | sort))
[ -z "$left" ] || fail "processes left: $left"
echo "said: $(cat "$work/said")"
echo PASS
