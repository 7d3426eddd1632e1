#!/usr/bin/env bash
# The service unit and its timer as the package installs them: systemd's own checks, the unit's
# exposure against Debian's time synchronisation service, and the unit's command run with only the
# right the unit grants. Run inside tests/sandbox, started by root (for a second user); the
# program sets only the clock shim's virtual clock.
#
#   service_unit_test.sh BUILD_DIR TIME_SERVER CLOCK_SHIM
set -euo pipefail
build=$1 time_server=$2 clock_shim=$3
"$(dirname "$0")/../sandbox" --check || { echo "run me in tests/sandbox"; exit 1; }
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# LD_PRELOAD splits its list at blanks: the shim by a path without any, in the sandbox's /tmp.
cp "$clock_shim" "$work/clock_shim.so" && clock_shim=$work/clock_shim.so

DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local >/dev/null
units="$work/root/usr/local/lib/systemd/system"
# The program where the unit names it, in this mount namespace only.
mount -t tmpfs chronavo-bin /usr/local/bin
cp "$work/root/usr/local/bin/chronavo" /usr/local/bin/

complaints=$(cd "$units" && systemd-analyze verify --man=no chronavo.service chronavo.timer 2>&1) ||
  fail "systemd-analyze verify: $complaints"
[ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"

exposure() {  # the overall exposure level of a unit file, as a number
  systemd-analyze security --offline=true "$1" 2>/dev/null |
    sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p'
}
reference=/lib/systemd/system/systemd-timesyncd.service
[ -f "$reference" ] || reference="$build/../reference/systemd-timesyncd.service"
ours=$(exposure "$units/chronavo.service")
theirs=$(exposure "$reference")
echo "exposure: chronavo.service $ours, systemd-timesyncd.service $theirs"
[ -n "$ours" ] && [ -n "$theirs" ] || fail "no exposure level"
awk -v ours="$ours" -v theirs="$theirs" 'BEGIN { exit !(ours <= theirs) }' ||
  fail "exposure $ours is higher than timesyncd's $theirs"

if ! awk '$1 <= 1000 && 1000 < $1 + $3 { found = 1 } END { exit !found }' /proc/self/uid_map; then
  echo "SKIP: the unit's command as a user of its own needs a user besides root in the sandbox:" \
    "run the tests as root, or as a user with subordinate ids in /etc/subuid and /etc/subgid" \
    "and with newuidmap and newgidmap (package uidmap)"
  exit 0
fi
# The unit's own command, as user 1000 with CAP_SYS_TIME only, the right the unit grants: it asks
# the default server, which here is the scripted one on loopback.
command=$(sed -n 's/^ExecStart=//p' "$units/chronavo.service")
printf '127.0.0.1 localhost time.nist.gov\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
"$time_server" --port 37 send:E99EB6C5 close >"$work/server-log" 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/server-log" ] && break; sleep 0.05; done
[ -s "$work/server-log" ] || fail "the time server did not start"
chmod 0755 "$work"
run_as_user() {  # run_as_user CAPABILITIES: the unit's command as user 1000
  : >"$work/sets"
  chmod 0666 "$work/sets"  # the shim writes it as that user
  # shellcheck disable=SC2086  # the command is the unit's, words and all
  setpriv --reuid=1000 --regid=1000 --clear-groups --inh-caps="$1" --ambient-caps="$1" \
    --bounding-set="$1" env LC_ALL=C TZ=UTC LD_PRELOAD="$clock_shim" \
    CHRONAVO_SHIM_NOW=1710504002.4 CHRONAVO_SHIM_LOG="$work/sets" $command \
    >"$work/out" 2>"$work/err"
}
code=0
run_as_user -all,+sys_time || code=$?
[ "$code" = 0 ] || fail "exit status $code with CAP_SYS_TIME: $(cat "$work/err")"
[ "$(cat "$work/sets")" = 1710504005.000000000 ] || fail "the clock was set to '$(cat "$work/sets")'; printed: $(cat "$work/out" "$work/err")"
[ "$(sed -n 2p "$work/out")" = "slow: 02sec " ] || fail "printed $(cat "$work/out")"
# Without the right, the set is refused, as for any user.
code=0
run_as_user -all || code=$?
[ "$code" = 1 ] || fail "exit status $code without CAP_SYS_TIME"
[ "$(cat "$work/sets")" = denied ] || fail "without the right the clock was set: $(cat "$work/sets")"
echo PASS
