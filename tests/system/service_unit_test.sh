#!/usr/bin/env bash
# The service unit and its timer as the package installs them: systemd's own checks, the unit's
# exposure against Debian's time synchronisation service, and the unit's command run as the unit
# runs it: as a user of its own, with the capabilities and the address families of its own lines.
# It finds the default server through a name server that is reached over IPv6 only. Run inside
# tests/sandbox, with a second user there; the program sets only the clock shim's virtual clock.
#
#   service_unit_test.sh BUILD_DIR TIME_SERVER CLOCK_SHIM RESTRICT_FAMILIES REFERENCE_DIR
#   REFERENCE_DIR: where the set-up put the reference unit, where the machine has none of its own
set -euo pipefail
build=$1 time_server=$2 clock_shim=$3 restrict_families=$4 references=$5
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox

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
[ -f "$reference" ] || reference="$references/systemd-timesyncd.service"
ours=$(exposure "$units/chronavo.service")
theirs=$(exposure "$reference")
echo "exposure: chronavo.service $ours, systemd-timesyncd.service $theirs"
[ -n "$ours" ] && [ -n "$theirs" ] || fail "no exposure level"
awk -v ours="$ours" -v theirs="$theirs" 'BEGIN { exit !(ours <= theirs) }' ||
  fail "exposure $ours is higher than timesyncd's $theirs"

# A user of its own; at most one start in 4 s, as the time servers' operators ask, however often
# it is started; a timer whose runs are spread over a quarter of an hour.
unit_line() { sed -n "s/^$1=//p" "$units/chronavo.service"; }
[ "$(unit_line DynamicUser)" = yes ] || fail "the service has no user of its own"
[ "$(unit_line StartLimitIntervalSec)/$(unit_line StartLimitBurst)" = 4/1 ] ||
  fail "the start limit is $(unit_line StartLimitBurst) in $(unit_line StartLimitIntervalSec) s"
# A run that is stuck (a bus that never answers) is stopped and holds no later run.
start_limit=$(unit_line TimeoutStartSec)
[ -n "$start_limit" ] && [ "$(systemd-analyze timespan "$start_limit" | sed -n 's/^ *μs: //p')" -le 300000000 ] ||
  fail "a run may take '$start_limit'"
spread=$(sed -n 's/^RandomizedDelaySec=//p' "$units/chronavo.timer")
[ "$(systemd-analyze timespan "${spread:-0}" | sed -n 's/^ *μs: //p')" = 900000000 ] ||
  fail "the timer's runs are spread over '$spread'"

if ! awk '$1 <= 1000 && 1000 < $1 + $3 { found = 1 } END { exit !found }' /proc/self/uid_map; then
  echo "SKIP: the unit's command as a user of its own needs a user besides root in the sandbox:" \
    "run the tests as root, or as a user with subordinate ids in /etc/subuid and /etc/subgid" \
    "and with newuidmap and newgidmap (package uidmap)"
  exit 0
fi
# The unit's own command, lines and all, as systemd runs it: "${CHRONAVO_SERVER}" is one argument,
# the value the unit's environment file gives (empty where the file or the name is missing). Its
# capabilities as setpriv names them: "CAP_SYS_TIME" is "+sys_time".
environment_file=$(unit_line EnvironmentFile)
[ "$environment_file" = -/etc/default/chronavo ] ||
  fail "the unit takes its environment from '$environment_file'"
unit_command() {
  local word server=
  if [ -f /etc/default/chronavo ]; then
    server=$(env -i sh -c '. /etc/default/chronavo; printf %s "${CHRONAVO_SERVER:-}"')
  fi
  command=()
  for word in $(unit_line ExecStart); do
    if [ "$word" = '${CHRONAVO_SERVER}' ]; then command+=("$server"); else command+=("$word"); fi
  done
}
capabilities=-all$(unit_line AmbientCapabilities | tr 'A-Z ' 'a-z\n' |
  sed -n 's/^cap_\(.*\)/,+\1/p' | tr -d '\n')
families=$(unit_line RestrictAddressFamilies)
[ "$capabilities" = -all,+sys_time ] || fail "the unit grants $capabilities"

# The default server's name, known only to a name server on [::1]:53, the only one there is.
printf 'nameserver ::1\n' >"$work/resolv.conf"
printf 'hosts: files dns\n' >"$work/nsswitch.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf
"$fixtures/name_server.py" ::1 time.nist.gov 127.0.0.1 >"$work/name-server-log" 2>&1 &
started $!
"$time_server" --port 37 send:E99EB6C5 close >"$work/server-log" 2>&1 &
started $!
wait_for 5 grep -q listening "$work/name-server-log" ||
  fail "the name server did not start: $(cat "$work/name-server-log")"
wait_for 5 test -s "$work/server-log" || fail "the time server did not start"
chmod 0755 "$work"
shim_now=1710504002.4  # the virtual clock at the command's start
run_as_user() {  # run_as_user CAPABILITIES: the unit's command as user 1000
  : >"$work/sets"
  chmod 0666 "$work/sets"  # the shim writes it as that user
  unit_command
  # shellcheck disable=SC2086  # the families are the unit's, words and all
  "$restrict_families" $families -- setpriv --reuid=1000 --regid=1000 --clear-groups \
    --inh-caps="$1" --ambient-caps="$1" --bounding-set="$1" \
    "$fixtures/with_clock_shim" "$clock_shim" env LC_ALL=C TZ=UTC \
    CHRONAVO_SHIM_NOW="$shim_now" CHRONAVO_SHIM_LOG="$work/sets" \
    "${command[@]}" >"$work/out" 2>"$work/err"
}
code=0
run_as_user "$capabilities" || code=$?
[ "$code" = 0 ] || fail "exit status $code with the unit's capabilities: $(cat "$work/err")"
[ "$(cat "$work/sets")" = 1710504005.000000000 ] || fail "the clock was set to '$(cat "$work/sets")'; printed: $(cat "$work/out" "$work/err")"
[ "$(sed -n 2p "$work/out")" = "slow: 02sec " ] || fail "printed $(cat "$work/out")"
# Without the right, the set is refused, as for any user.
code=0
run_as_user -all || code=$?
[ "$code" = 1 ] || fail "exit status $code without CAP_SYS_TIME"
[ "$(cat "$work/sets")" = denied ] || fail "without the right the clock was set: $(cat "$work/sets")"

# An administrator's choice in /etc/default/chronavo (in this mount namespace only): NTP, from the
# same name. The server's clock reads 2024-03-15 12:00:05 UTC now and runs with the real one,
# 2.1 s ahead of the shim's at the command's start: the offset stays "02" however long the
# command takes to start, up to 0.9 s on a loaded machine.
shim_now=1710504002.9
mount -t tmpfs chronavo-default /etc/default
echo 'CHRONAVO_SERVER=ntp://time.nist.gov' >/etc/default/chronavo
now_ms=$(($(date +%s%N) / 1000000))
"$(dirname "$time_server")/ntp_server" --port 123 "answer:$((1710504005000 - now_ms))" \
  >"$work/ntp-server-log" 2>&1 &
started $!
wait_for 5 test -s "$work/ntp-server-log" || fail "the NTP server did not start"
code=0
run_as_user "$capabilities" || code=$?
[ "$code" = 0 ] || fail "exit status $code over NTP: $(cat "$work/err")"
grep -q '^1710504005\.' "$work/sets" || fail "over NTP the clock was set to '$(cat "$work/sets")'"
[ "$(sed -n 2p "$work/out")" = "slow: 02sec " ] || fail "over NTP it printed $(cat "$work/out")"
echo PASS
