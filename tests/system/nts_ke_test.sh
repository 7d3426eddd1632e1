#!/usr/bin/env bash
# The key exchange through the platform's TLS, in the sandbox, with certificates the test makes
# and an authority of its own as the only one trusted (over the system's store, in the sandbox's
# own mounts): against chronyd as the NTS server, and against a server of the tests' own
# (nts_ke_peer.py) that serves the certificates a row names or misbehaves. Each row expects the
# same of both programs' probes.
#
#   nts_ke_test.sh CASE CHRONY_ROOT -- PROBE...
#   CASE, against chronyd: good (by name), address (by 127.0.0.1), address-v6 (by ::1, which goes
#         as no server name), other-address (by 127.0.0.1, a certificate for ::1 only),
#         other-name (a certificate for another name and an IPv4 address), expired (the exchange
#         stands: the dates are the program's to judge, and the probe names them), untrusted (an
#         authority not trusted), self-signed (a certificate that is its own authority);
#   the certificate's rows, against the peer: client-auth (a certificate for clients only),
#         rsa-1024, wildcard-tld (*.test for a.test), loose-constraint (a name constraint that
#         the certificate breaks, not marked critical), kept-constraint (a critical one that it
#         keeps), out-of-order (two intermediates, sent in the wrong order), idn (a name in
#         another script: SNI in its ASCII form);
#   a peer that misbehaves: error, warning, no-cookies, close-early (TLS's close before the
#         answer's end), close-plain (a plain close there), no-alpn, tls12, silent (the
#         handshake never answered: the time-out, naming its step), reset (the connection reset
#         during the handshake: the server's refusal), big-cookie, nine-cookies, long-record,
#         endless (records past 16 KiB: refused at the limit), trickle (a record each 100 ms:
#         the time-out, naming its step)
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
ca="Chronavo Test CA" host=localhost server=chronyd
make_authority "$ca"
certificate() { make_certificate localhost "$ca" 30 "$@"; }
case $case_name in
  good) certificate "DNS:localhost,IP:127.0.0.1" ;;
  address) certificate "DNS:localhost,IP:127.0.0.1"; host=127.0.0.1 ;;
  address-v6) certificate "DNS:localhost,IP:::1"; host=::1 ;;
  other-address) certificate "DNS:localhost,IP:::1"; host=127.0.0.1 ;;
  other-name) certificate "DNS:other.example,IP:192.0.2.7" ;;
  expired) make_certificate localhost "$ca" 0 "DNS:localhost" ;;
  untrusted) make_authority stranger; make_certificate localhost stranger 30 "DNS:localhost" ;;
  self-signed) make_authority localhost ;;
  client-auth) certificate "DNS:localhost" "extendedKeyUsage=clientAuth" ;;
  rsa-1024) certificate "DNS:localhost" "" rsa:1024 ;;
  wildcard-tld) certificate "DNS:*.test"; host=a.test ;;
  # Each authority by a name of its own: Wine's root store, which the Windows tests share, keeps
  # every root it has read, and one of the same name and another key would stand in the way.
  loose-constraint)
    ca="Loose Constraint CA"
    make_authority "$ca" "permitted;DNS:.example"
    certificate "DNS:localhost"
    ;;
  kept-constraint)
    ca="Kept Constraint CA"
    make_authority "$ca" "critical,permitted;DNS:localhost"
    certificate "DNS:localhost"
    ;;
  out-of-order)
    make_intermediate first "$ca"
    make_intermediate second first
    make_certificate localhost second 30 "DNS:localhost"
    chain_of localhost first second
    ;;
  idn) certificate "DNS:xn--zeitmller-u9a.test"; host=zeitmüller.test ;;
  *) certificate "DNS:localhost" ;;
esac
[ -e "$work/localhost.chain.pem" ] || cp "$work/localhost.pem" "$work/localhost.chain.pem"
trust_only "$ca"
case $case_name in
  good|address|address-v6|other-address|other-name|expired|untrusted|self-signed) ;;
  client-auth|rsa-1024|wildcard-tld|loose-constraint|kept-constraint|out-of-order|idn)
    server=answer ;;
  *) server=$case_name ;;
esac
case $case_name in
  wildcard-tld|idn)
    # The tests' own names, beside the machine's, until the test ends (a Wine session has them
    # already, and its tests share its mounts).
    cat /etc/hosts "$fixtures/hosts" >"$work/hosts"
    mount --bind "$work/hosts" /etc/hosts || fail "the names could not be added"
    at_exit "umount /etc/hosts"
    ;;
esac

if [ "$server" = chronyd ]; then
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
else
  "$fixtures/nts_ke_peer.py" "$server" "$work/localhost.chain.pem" "$work/localhost.key" 4460 \
    >"$work/peer.log" 2>&1 &
  started $!
  wait_for 10 grep -q listening "$work/peer.log" || fail "the peer did not listen"
fi
[ "$case_name" != expired ] || sleep 1  # the expired certificate's one second is over

"${probe[@]}" "$host" 4460 >"$work/said" 2>&1 && status=0 || status=$?
said=$(head -1 "$work/said" | tr -d '\r')  # the Windows probe ends its lines with CR LF
stands() {
  [ $status = 0 ] || fail "the exchange failed"
  [[ $said == "cookies 8 server - port -" ]] || fail "not eight cookies: $said"
}
sent_name() {
  wait_for 5 grep -q "^sni " "$work/peer.log" || fail "the peer heard no hello"
  grep -qx "sni $1" "$work/peer.log" || fail "the server name went as $(grep '^sni ' "$work/peer.log")"
}
case $case_name in
  good|address|address-v6)
    stands
    grep -q "subject CN=localhost, issuer CN=$ca" "$work/said" ||
      fail "the certificate's subject and issuer were not named"
    # The chain's dates are the certificate's own thirty days, within the authority's ten years.
    read -r _ from until < <(grep "^valid " "$work/said" | tr -d '\r')
    now=$(date +%s)
    [ "$from" -le "$now" ] && [ $((until - from)) = $((30 * 86400)) ] ||
      fail "the chain's dates are $from to $until"
    ;;
  expired)
    stands
    read -r _ from until < <(grep "^valid " "$work/said" | tr -d '\r')
    [ "$until" -lt "$(date +%s)" ] || fail "the chain's end, $until, is not past"
    ;;
  kept-constraint|out-of-order) stands ;;
  idn) stands; sent_name xn--zeitmller-u9a.test ;;
  *)
    declare -A expected=(
      [other-name]="the certificate is for another name (other.example, 192.0.2.7)"
      [other-address]="the certificate is for another name (localhost, ::1)"
      [untrusted]="the certificate is not from a trusted authority"
      [self-signed]="the certificate is not from a trusted authority"
      [client-auth]="the certificate is not for a TLS server (its key purpose)"
      [rsa-1024]="the certificate's key or signature is too weak (an RSA key below 2048 bits, SHA-1)"
      [wildcard-tld]="the certificate is for another name (*.test)"
      [loose-constraint]="the certificate names what its authority may not vouch for (a name constraint)"
      [error]="the server reported an error (Bad Request)"
      [warning]="the server sent warning 7"
      [no-cookies]="the server sent no cookie"
      [close-early]="the server closed the connection before its answer's end"
      [close-plain]="the server closed the connection before its answer's end"
      [no-alpn]="the server did not agree to the key exchange's protocol (ALPN ntske/1)"
      [tls12]="the server does not speak TLS 1.3"
      [silent]="Zeitüberschreitung beim Lesen (the key exchange did not answer within 5 s, in the TLS handshake)"
      [reset]="the server ended the connection during the TLS handshake"
      [big-cookie]="the server sent a cookie of 257 bytes, longer than 256"
      [nine-cookies]="the server sent more than 8 cookies"
      [long-record]="the server's answer is longer than 16384 bytes"
      [endless]="the server's answer is longer than 16384 bytes"
      [trickle]="Zeitüberschreitung beim Lesen (the key exchange did not answer within 5 s, in its answer)")
    [ -n "${expected[$case_name]:-}" ] || fail "unknown case"
    [ "$said" = "error: ${expected[$case_name]}" ] || fail "$said"
    ;;
esac
echo "PASS ($case_name): $said"
