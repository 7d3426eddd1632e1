#!/usr/bin/env bash
# The program over nts:// against chronyd (or ntpsec's ntpd) as the NTS server, in the sandbox,
# with certificates the test makes and an authority of its own as the only one trusted (over the
# system's store, in the sandbox's own mounts). The set lands on the clock shim's virtual clock.
#
#   nts_run_test.sh CASE PROGRAM CLOCK_SHIM CHRONY_ROOT NTPSEC_ROOT
#   CASE: set (--no-window by name, 31 s ahead: a certificate made just now is not yet valid for
#         a clock behind; a start that a busy machine delays makes the offset smaller), in-1970 (a clock that lost its battery: set all the same, the
#         certificate's dates unchecked and said so), address (--query by 127.0.0.1, -v),
#         other-port (chronyd's NTP on 12300, which its key exchange's Port record names), other-name (a
#         certificate for another name: nothing set, plain NTP never asked), nak (a proxy on the
#         path spoils the cookie: the server's NTS NAK), forged (a proxy flips a bit of the
#         reply's authenticator: ignored, then the time-out), ntpsec (the set, as set does, from
#         ntpsec's ntpd)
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
make_authority "Chronavo Test CA"
names="DNS:localhost,IP:127.0.0.1"
[ "$case_name" != other-name ] || names="DNS:other.example"
make_certificate localhost "Chronavo Test CA" 30 "$names"
trust_only "Chronavo Test CA"

# chronyd's NTP on 127.0.0.1 only; where a proxy is on the path, the key exchange names the
# proxy's address as the NTP server, and the proxy forwards there.
ntp_server_line= ntp_port=123
case $case_name in
  nak|forged) ntp_server_line="ntsntpserver 127.0.0.2" ;;
  other-port) ntp_port=12300 ;;
esac
cat >"$work/chrony.conf" <<CONF
local stratum 10
allow 127.0.0.1
bindaddress 127.0.0.1
cmdport 0
port $ntp_port
pidfile $work/chronyd.pid
ntsserverkey $work/localhost.key
ntsservercert $work/localhost.pem
ntsdumpdir $work
$ntp_server_line
CONF
if [ "$case_name" = ntpsec ]; then
  # shellcheck source=../fixtures/ntpsec.sh
  . "$fixtures/ntpsec.sh"
  serve_ntpsec "$ntpsec_root"
else
  "$chrony_root/usr/sbin/chronyd" -x -d -u root -f "$work/chrony.conf" >"$work/chronyd.log" 2>&1 &
  started $!
  wait_for 10 sh -c 'ss -Htln "sport = :4460" | grep -q .' || fail "chronyd did not listen"
fi
case $case_name in
  nak|forged)
    mode=cookie
    [ "$case_name" = nak ] || mode=authenticator
    "$fixtures/ntp_proxy.py" "$mode" 127.0.0.2 123 127.0.0.1 >"$work/path.log" 2>&1 &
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
case $case_name in
  set | ntpsec)
    run "$fixtures/with_clock_shim" "$clock_shim" env CHRONAVO_SHIM_NOW=$(($(date +%s) + 31)) \
      CHRONAVO_SHIM_LOG="$work/sets" TZ=UTC LC_ALL=C "$program" --no-window nts://localhost
    [ $status = 0 ] || fail "status $status"
    grep -qE "^fast: (2[0-9]|3[01])sec" "$work/out" || fail "not half a minute fast"
    [ -s "$work/sets" ] || fail "the clock was not set"
    ;;
  in-1970)
    run "$fixtures/with_clock_shim" "$clock_shim" env CHRONAVO_SHIM_NOW=86400 \
      CHRONAVO_SHIM_LOG="$work/sets" TZ=UTC LC_ALL=C "$program" --no-window nts://localhost
    [ $status = 0 ] || fail "status $status"
    [ -s "$work/sets" ] || fail "the clock was not set"
    grep -qF "chronavo: the clock reads before this program was built: the certificate's dates were not checked, its authority and name were" \
      "$work/err" || fail "the unchecked dates were not said"
    ;;
  address)
    run "$program" -v --query nts://127.0.0.1
    [ $status = 0 ] || fail "status $status"
    grep -q "NTP's answer came from 127.0.0.1: stratum 10" "$work/err" || fail "no answer named"
    grep -qF "chronavo: the server's certificate: subject CN=localhost, issuer CN=Chronavo Test CA" \
      "$work/err" || fail "the certificate was not named"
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
    ;;
  forged)
    run "$program" --query nts://localhost
    [ $status = 1 ] || fail "status $status"
    grep -qF "127.0.0.2: 1 reply ignored: it had no valid authenticator" "$work/err" ||
      fail "the forged reply was not said"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
