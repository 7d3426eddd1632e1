#!/usr/bin/env bash
# The program over nts:// against chronyd (or ntpsec's ntpd) as the NTS server, in the sandbox,
# with certificates the test makes and an authority of its own as the only one trusted (over the
# system's store, in the sandbox's own mounts). The set lands on the clock shim's virtual clock.
#
#   nts_run_test.sh CASE PROGRAM CLOCK_SHIM CHRONY_ROOT NTPSEC_ROOT
#   CASE: set (--no-window by name, 31 s ahead: a start that a busy machine delays makes the
#         offset smaller), in-1970 (a clock that lost its battery: set, the certificate's dates
#         judged at the server's time), months-slow and ntpsec-months-slow (a clock 90 days
#         behind, and a certificate made just now: set, from chrony and from ntpsec), address
#         (--query by 127.0.0.1, -v), address-v6 (nts://[::1]), final-dot (nts://localhost.),
#         other-port (chronyd's NTP on 12300, which its key exchange's Port record names),
#         other-name (a certificate for another name: nothing set, plain NTP never asked),
#         expired-before-build (a certificate that ended in 2021: refused, a clock that reads
#         right or not), server-before-build (a server whose clock reads 2020: no time from it),
#         synchronised-slow (a clock 90 days behind that the system calls synchronised: the
#         certificate not yet valid at it), nak (a proxy on the path spoils each cookie: the
#         server's NTS NAK, the outcome once the wait is over), forged (a proxy flips a bit of
#         each reply's authenticator: ignored, then the time-out), ntpsec (the set, as set does,
#         from ntpsec's ntpd)
set -euo pipefail
case_name=$1 program=$2 clock_shim=$3 chrony_root=$4 ntpsec_root=$5
test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
explain_failure() {
  echo "standard output:"; cat "$work/out" 2>/dev/null
  echo "standard error:"; cat "$work/err" 2>/dev/null
  echo "the server's log:"; cat "$work/chronyd.log" "$work/ntpd.log" 2>/dev/null
  echo "the path's log:"; cat "$work/path.log" 2>/dev/null
}

# shellcheck source=../fixtures/test_certificates.sh
. "$fixtures/test_certificates.sh"
ca="Chronavo Test CA"
make_authority "$ca"
names="DNS:localhost,IP:127.0.0.1"
case $case_name in
  other-name) make_certificate localhost "$ca" 30 "DNS:other.example" ;;
  address-v6) make_certificate localhost "$ca" 30 "DNS:localhost,IP:::1" ;;
  expired-before-build)
    make_dated_certificate localhost "$ca" 20200101000000Z 20210301000000Z "$names" ;;
  server-before-build)
    make_dated_certificate localhost "$ca" 20190101000000Z 20300101000000Z "$names" ;;
  *) make_certificate localhost "$ca" 30 "$names" ;;
esac
trust_only "$ca"

# chronyd's NTP on 127.0.0.1 (and ::1 where asked) only; where a proxy is on the path, the key
# exchange names the proxy's address as the NTP server, and the proxy forwards there.
ntp_server_line= ntp_port=123 v6_line= server_clock=()
case $case_name in
  nak|forged) ntp_server_line="ntsntpserver 127.0.0.2" ;;
  other-port) ntp_port=12300 ;;
  address-v6) v6_line="bindaddress ::1
allow ::1" ;;
  # A server whose clock reads 2020, a year and more before any build of this program.
  server-before-build)
    server_clock=("$fixtures/with_clock_shim" "$clock_shim" env CHRONAVO_SHIM_NOW=1590000000) ;;
esac
cat >"$work/chrony.conf" <<CONF
local stratum 10
allow 127.0.0.1
bindaddress 127.0.0.1
$v6_line
cmdport 0
port $ntp_port
pidfile $work/chronyd.pid
ntsserverkey $work/localhost.key
ntsservercert $work/localhost.pem
ntsdumpdir $work
$ntp_server_line
CONF
case $case_name in
  ntpsec|ntpsec-months-slow)
    # shellcheck source=../fixtures/ntpsec.sh
    . "$fixtures/ntpsec.sh"
    serve_ntpsec "$ntpsec_root"
    ;;
  *)
    "${server_clock[@]}" "$chrony_root/usr/sbin/chronyd" -x -d -u root -f "$work/chrony.conf" \
      >"$work/chronyd.log" 2>&1 &
    started $!
    wait_for 10 sh -c 'ss -Htln "sport = :4460" | grep -q .' || fail "chronyd did not listen"
    ;;
esac
case $case_name in
  nak|forged)
    mode=cookie
    [ "$case_name" = nak ] || mode=authenticator
    "$fixtures/ntp_relay.py" "$mode" 127.0.0.2 123 127.0.0.1 >"$work/path.log" 2>&1 &
    started $!
    wait_for 10 grep -q listening "$work/path.log" || fail "the proxy did not listen"
    ;;
  other-name)
    # Whoever listens for plain NTP elsewhere hears nothing.
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.2", 123))
print("listening", flush=True)
while True: s.recv(2048); print("request", flush=True)' >"$work/path.log" 2>&1 &
    started $!
    wait_for 10 grep -q listening "$work/path.log" || fail "the listener did not listen"
    ;;
esac

run() {
  "$@" >"$work/out" 2>"$work/err" && status=0 || status=$?
}
# The program on the shim's clock, AHEAD seconds from this machine's, set or only asked (MODE);
# ENV more of the shim's settings.
run_on_clock() {
  local at=$1 mode=$2
  shift 2
  run "$fixtures/with_clock_shim" "$clock_shim" env CHRONAVO_SHIM_NOW="$at" \
    CHRONAVO_SHIM_LOG="$work/sets" TZ=UTC LC_ALL=C "$@" "$program" "$mode" nts://localhost
}
expect_set() {
  [ $status = 0 ] || fail "status $status"
  [ -s "$work/sets" ] || fail "the clock was not set"
  ! grep -q certificate "$work/err" || fail "the certificate was spoken of"
}
expect_refused() {
  [ $status = 1 ] || fail "status $status"
  [ ! -s "$work/sets" ] || fail "the clock was set"
  grep -qF "chronavo: localhost: $1" "$work/err" || fail "not said: localhost: $1"
}
now=$(date +%s)
case $case_name in
  set | ntpsec)
    run_on_clock $((now + 31)) --no-window
    expect_set
    grep -qE "^fast: (2[0-9]|3[01])sec" "$work/out" || fail "not half a minute fast"
    ;;
  in-1970)
    run_on_clock 86400 --no-window
    expect_set
    ;;
  months-slow | ntpsec-months-slow)
    run_on_clock $((now - 90 * 86400)) --no-window
    expect_set
    grep -qE "^slow: 90 d " "$work/out" || fail "not 90 days slow"
    ;;
  synchronised-slow)
    run_on_clock $((now - 90 * 86400)) --no-window CHRONAVO_SHIM_SYNCHRONISED=1
    expect_refused "the certificate is not valid until "
    grep -qF ", after this machine's synchronised clock (" "$work/err" || fail "no clock named"
    ;;
  expired-before-build)
    for at in "$now" 86400; do
      rm -f "$work/sets"
      run_on_clock "$at" --no-window
      expect_refused "the certificate expired on 2021-03-01, before this program was built"
    done
    ;;
  server-before-build)
    run_on_clock "$now" --no-window
    expect_refused "the server's time (2020-05-20 "
    grep -qF ") is before this program was built (" "$work/err" || fail "the build not named"
    ;;
  address)
    run "$program" -v --query nts://127.0.0.1
    [ $status = 0 ] || fail "status $status"
    grep -q "NTP's answer came from 127.0.0.1: stratum 10" "$work/err" || fail "no answer named"
    grep -qF "chronavo: the server's certificate: subject CN=localhost, issuer CN=Chronavo Test CA" \
      "$work/err" || fail "the certificate was not named"
    ;;
  address-v6)
    run "$program" -v --query "nts://[::1]"
    [ $status = 0 ] || fail "status $status"
    grep -q "NTP's answer came from ::1: stratum 10" "$work/err" || fail "no answer named"
    ;;
  final-dot)
    run "$program" --query nts://localhost.
    [ $status = 0 ] || fail "status $status"
    ;;
  other-port)
    run "$program" -v --query nts://localhost
    [ $status = 0 ] || fail "status $status"
    grep -q "NTP's answer came from 127.0.0.1: stratum 10" "$work/err" || fail "no answer named"
    ;;
  other-name)
    run "$program" --query nts://localhost
    [ $status = 1 ] || fail "status $status"
    grep -qF "localhost: the certificate is for another name (other.example)" "$work/err" ||
      fail "the certificate's fault was not said"
    sleep 0.5
    ! grep -q request "$work/path.log" || fail "plain NTP was asked"
    ;;
  nak)
    run "$program" --query nts://localhost
    [ $status = 1 ] || fail "status $status"
    grep -qF "127.0.0.2 refused the cookie (NTS NAK)" "$work/err" || fail "the NAK was not said"
    [ "$(grep -c request "$work/path.log")" = 3 ] || fail "not asked three times"
    ;;
  forged)
    run "$program" --query nts://localhost
    [ $status = 1 ] || fail "status $status"
    grep -qF "127.0.0.2: 3 replies ignored: it had no valid authenticator" "$work/err" ||
      fail "the forged replies were not said"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
