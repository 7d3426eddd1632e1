#!/usr/bin/env bash
# The key exchange with chronyd as the NTS server, in the sandbox, with certificates the test
# makes and an authority of its own as the only one trusted (over the system's store, in the
# sandbox's own mounts).
#
#   nts_ke_test.sh CASE PROBE CHRONY_ROOT
#   CASE: good (by name), address (by 127.0.0.1), other-name, expired, expired-clock-unknown
#         (the dates not checked), untrusted (an authority not trusted); and against a peer that
#         misbehaves (nts_ke_peer.py): error, warning, no-cookies, close-early, no-alpn, tls12
set -euo pipefail
case_name=$1 probe=$2 chrony_root=$3
test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
explain_failure() {
  echo "the probe said:"; cat "$work/said" 2>/dev/null
  echo "the server's log:"; cat "$work/chronyd.log" "$work/peer.log" 2>/dev/null
}

# An authority, and certificates from it; one from an authority that is not trusted.
certificate() {  # NAME DAYS ALT-NAMES AUTHORITY
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/$1.key" \
    -out "$work/$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\n' "$3" >"$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$4.pem" -CAkey "$work/$4.key" \
    -CAcreateserial -out "$work/$1.pem" -days "$2" -extfile "$work/$1.ext" 2>/dev/null
}
authority() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/$1.key" \
    -out "$work/$1.pem" -days 3650 -subj "/CN=$1" 2>/dev/null
}
authority "Chronavo Test CA"
mv "$work/Chronavo Test CA.pem" "$work/ca.pem"; mv "$work/Chronavo Test CA.key" "$work/ca.key"
authority stranger
host=localhost no_dates=
case $case_name in
  good) certificate localhost 30 "DNS:localhost,IP:127.0.0.1" ca ;;
  address) certificate localhost 30 "DNS:localhost,IP:127.0.0.1" ca; host=127.0.0.1 ;;
  other-name) certificate localhost 30 "DNS:other.example" ca ;;
  expired) certificate localhost 0 "DNS:localhost" ca ;;
  expired-clock-unknown) certificate localhost 0 "DNS:localhost" ca; no_dates=no-dates ;;
  untrusted) certificate localhost 30 "DNS:localhost" stranger ;;
  error|warning|no-cookies|close-early|no-alpn|tls12) certificate localhost 30 "DNS:localhost" ca ;;
  *) fail "unknown case" ;;
esac
# GnuTLS's system store is this one file.
mount --bind "$work/ca.pem" /etc/ssl/certs/ca-certificates.crt || fail "the store could not be replaced"

case $case_name in
  error|warning|no-cookies|close-early|no-alpn|tls12)
    "$fixtures/nts_ke_peer.py" "$case_name" "$work/localhost.pem" "$work/localhost.key" 4460 \
      >"$work/peer.log" 2>&1 &
    started $!
    wait_for 10 grep -q listening "$work/peer.log" || fail "the peer did not listen"
    ;;
  *)
    cat >"$work/chrony.conf" <<CONF
local stratum 10
allow 127.0.0.1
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

"$probe" "$host" 4460 $no_dates >"$work/said" 2>&1 && status=0 || status=$?
said=$(head -1 "$work/said")
case $case_name in
  good|address|expired-clock-unknown)
    [ $status = 0 ] || fail "the exchange failed"
    [[ $said == "cookies 8 server - port -" ]] || fail "not eight cookies: $said"
    grep -q "subject CN=localhost, issuer CN=Chronavo Test CA" "$work/said" ||
      fail "the certificate's subject and issuer were not named"
    ;;
  other-name) [ "$said" = "error: the certificate is for another name (other.example)" ] || fail "$said" ;;
  expired) [ "$said" = "error: the certificate has expired" ] || fail "$said" ;;
  untrusted) [ "$said" = "error: the certificate is not from a trusted authority" ] || fail "$said" ;;
  *)
    declare -A expected=(
      [error]="the server reported an error (Bad Request)"
      [warning]="the server sent warning 7"
      [no-cookies]="the server sent no cookie"
      [close-early]="the server closed the connection before its answer's end"
      [no-alpn]="the server did not agree to the key exchange's protocol (ALPN ntske/1)"
      [tls12]="the server does not speak TLS 1.3")
    [ "$said" = "error: ${expected[$case_name]}" ] || fail "$said"
    ;;
esac
echo "PASS ($case_name): $said"
