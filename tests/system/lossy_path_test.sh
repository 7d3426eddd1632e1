#!/usr/bin/env bash
# The Linux program over a path that loses or holds back packets: a relay of the tests' own
# (ntp_relay.py) on 127.0.0.2 in front of chronyd on 127.0.0.1, in the sandbox.
#
#   lossy_path_test.sh CASE PROGRAM CHRONY_ROOT
#   CASE: PROTOCOL-PATH, PROTOCOL ntp or nts (the key exchange with chronyd itself, which names the
#         relay as its NTP server), PATH one of
#           drop-request  the first request lost: the second, 2 s later, gives the time
#           drop-reply    the first reply lost: the same
#           slow          1.3 s each way, a congested mobile or satellite link: the first
#                         request's reply, which comes after the second went, gives the time
#           round-trip-3s 1.5 s each way: the reply is waited for, and judged (half its round
#                         trip is the largest root distance a reply may have)
#           drop-all      nothing through: three requests, then the read time-out
set -euo pipefail
case_name=$1 program=$2 chrony_root=$3
protocol=${case_name%%-*} path=${case_name#*-}
test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
explain_failure() {
  echo "standard output:"; cat "$work/out" 2>/dev/null
  echo "standard error:"; cat "$work/err" 2>/dev/null
  echo "the relay's log:"; cat "$work/path.log" 2>/dev/null
  echo "the server's log:"; cat "$work/chronyd.log" 2>/dev/null
}

nts_lines=
if [ "$protocol" = nts ]; then
  # shellcheck source=../fixtures/test_certificates.sh
  . "$fixtures/test_certificates.sh"
  make_authority "Chronavo Test CA"
  make_certificate localhost "Chronavo Test CA" 30 "DNS:localhost"
  trust_only "Chronavo Test CA"
  nts_lines="ntsserverkey $work/localhost.key
ntsservercert $work/localhost.pem
ntsdumpdir $work
ntsntpserver 127.0.0.2"
fi
cat >"$work/chrony.conf" <<CONF
local stratum 10
allow 127.0.0.1
bindaddress 127.0.0.1
cmdport 0
pidfile $work/chronyd.pid
$nts_lines
CONF
"$chrony_root/usr/sbin/chronyd" -x -d -u root -f "$work/chrony.conf" >"$work/chronyd.log" 2>&1 &
started $!
wait_for 10 sh -c 'ss -Huln "sport = :123" | grep -q .' || fail "chronyd did not listen"

case $path in
  slow) mode=delay:1300 ;;
  round-trip-3s) mode=delay:1500 ;;
  *) mode=$path ;;
esac
"$fixtures/ntp_relay.py" "$mode" 127.0.0.2 123 127.0.0.1 >"$work/path.log" 2>&1 &
started $!
wait_for 10 grep -q listening "$work/path.log" || fail "the relay did not listen"

server=ntp://127.0.0.2
[ "$protocol" = ntp ] || server=nts://localhost
"$program" -v --query "$server" >"$work/out" 2>"$work/err" && status=0 || status=$?
requests=$(grep -c '^request' "$work/path.log" || true)
case $path in
  drop-request | drop-reply | slow)
    [ $status = 0 ] || fail "no time (status $status)"
    grep -q "NTP's answer came from 127.0.0.2 (2 requests): stratum 10" "$work/err" ||
      fail "not the answer to the second request's time"
    ;;
  round-trip-3s)
    [ $status = 1 ] || fail "status $status"
    grep -qx "chronavo: 127.0.0.2 sent a reply whose root distance exceeds 1.5 s" "$work/err" ||
      fail "the reply was not judged"
    ;;
  drop-all)
    [ $status = 1 ] || fail "status $status"
    grep -qx "Zeitüberschreitung beim Lesen." "$work/err" || fail "not the read time-out"
    [ "$requests" = 3 ] || fail "$requests requests, not 3"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($case_name): $requests requests through the relay"
