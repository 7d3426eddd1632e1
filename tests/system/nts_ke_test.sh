#!/usr/bin/env bash
# The key exchange with chronyd as the NTS server, in the sandbox, with certificates the test
# makes and an authority of its own as the only one trusted (over the system's store, in the
# sandbox's own mounts).
#
#   nts_ke_test.sh CASE CHRONY_ROOT -- PROBE...
#   CASE: good (by name), address (by 127.0.0.1), address-v6 (by ::1, which goes as no server
#         name), other-address (by 127.0.0.1, a certificate for ::1 only), other-name, expired, expired-clock-unknown
#         (the dates not checked), untrusted (an authority not trusted); and against a peer that
#         misbehaves (nts_ke_peer.py): error, warning, no-cookies, close-early, no-alpn, tls12,
#         silent (the handshake never answered: the time-out), reset (the connection reset during
#         the handshake: the server's refusal, in the TLS library's words); self-signed (a certificate that
#         is its own authority)
#   PROBE: the command that runs the probe (nts_ke_probe, or wine64 nts_ke_probe.exe)
set -euo pipefail
case_name=$1 chrony_root=$2
shift 2
[ "${1:-}" = -- ] && shift
probe=("$@")
test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
explain_failure() {
  echo "the probe said:"; cat "$work/said" 2>/dev/null
  echo "the server's log:"; cat "$work/chronyd.log" "$work/peer.log" 2>/dev/null
}

# shellcheck source=../fixtures/test_certificates.sh
. "$fixtures/test_certificates.sh"
make_authority "Chronavo Test CA"
make_authority stranger
ca="Chronavo Test CA" host=localhost no_dates=
case $case_name in
  good) make_certificate localhost "$ca" 30 "DNS:localhost,IP:127.0.0.1" ;;
  address) make_certificate localhost "$ca" 30 "DNS:localhost,IP:127.0.0.1"; host=127.0.0.1 ;;
  address-v6) make_certificate localhost "$ca" 30 "DNS:localhost,IP:::1"; host=::1 ;;
  other-address) make_certificate localhost "$ca" 30 "DNS:localhost,IP:::1"; host=127.0.0.1 ;;
  other-name) make_certificate localhost "$ca" 30 "DNS:other.example" ;;
  expired) make_certificate localhost "$ca" 0 "DNS:localhost" ;;
  expired-clock-unknown) make_certificate localhost "$ca" 0 "DNS:localhost"; no_dates=no-dates ;;
  untrusted) make_certificate localhost stranger 30 "DNS:localhost" ;;
  self-signed) make_authority localhost ;;
  error|warning|no-cookies|close-early|no-alpn|tls12|silent|reset)
    make_certificate localhost "$ca" 30 "DNS:localhost" ;;
  *) fail "unknown case" ;;
esac
trust_only "$ca"

case $case_name in
  error|warning|no-cookies|close-early|no-alpn|tls12|silent|reset)
    "$fixtures/nts_ke_peer.py" "$case_name" "$work/localhost.pem" "$work/localhost.key" 4460 \
      >"$work/peer.log" 2>&1 &
    started $!
    wait_for 10 grep -q listening "$work/peer.log" || fail "the peer did not listen"
    ;;
  *)
    cat >"$work/chrony.conf" <<CONF
local stratum 10
allow 127.0.0.1
allow ::1
cmdport 0
port 123
pidfile $work/chronyd.pid
ntsserverkey $work/localhost.key
ntsservercert $work/localhost.pem
ntsport 4460
ntsdumpdir $work
CONF
    "$chrony_root/usr/sbin/chronyd" -x -d -u root -f "$work/chrony.conf" >"$work/chronyd.log" 2>&1 &
    started $!
    wait_for 10 sh -c 'ss -Htln "sport = :4460" | grep -q .' || fail "chronyd did not listen"
    ;;
esac
sleep 1  # the expired certificate's one second is over

"${probe[@]}" "$host" 4460 $no_dates >"$work/said" 2>&1 && status=0 || status=$?
said=$(head -1 "$work/said" | tr -d '\r')  # the Windows probe ends its lines with CR LF
case $case_name in
  good|address|address-v6|expired-clock-unknown)
    [ $status = 0 ] || fail "the exchange failed"
    [[ $said == "cookies 8 server - port -" ]] || fail "not eight cookies: $said"
    grep -q "subject CN=localhost, issuer CN=Chronavo Test CA" "$work/said" ||
      fail "the certificate's subject and issuer were not named"
    ;;
  other-name) [ "$said" = "error: the certificate is for another name (other.example)" ] || fail "$said" ;;
  other-address)
    [ "$said" = "error: the certificate is for another name (localhost, ::1)" ] || fail "$said" ;;
  expired) [ "$said" = "error: the certificate has expired" ] || fail "$said" ;;
  untrusted|self-signed)
    [ "$said" = "error: the certificate is not from a trusted authority" ] || fail "$said" ;;
  reset) [[ $said == "error: the TLS handshake failed ("*")" ]] || fail "$said" ;;
  *)
    declare -A expected=(
      [error]="the server reported an error (Bad Request)"
      [warning]="the server sent warning 7"
      [no-cookies]="the server sent no cookie"
      [close-early]="the server closed the connection before its answer's end"
      [no-alpn]="the server did not agree to the key exchange's protocol (ALPN ntske/1)"
      [tls12]="the server does not speak TLS 1.3"
      [silent]="Zeitüberschreitung beim Lesen")
    [ "$said" = "error: ${expected[$case_name]}" ] || fail "$said"
    ;;
esac
echo "PASS ($case_name): $said"
