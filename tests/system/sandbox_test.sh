#!/usr/bin/env bash
# What tests/sandbox promises, checked from outside it.
#
#   sandbox_test.sh SANDBOX namespace
#     It decides from the namespace whether it is inside, not from what the environment claims: a
#     claim made outside still gets a namespace of its own, and the inner stage refuses to run
#     outside one. In a mount namespace of its own, so that even a sandbox that believed the claim
#     could bind nothing over the machine's files.
#   sandbox_test.sh SANDBOX buses
#     A bus named by the environment outside is not reachable inside, nor the system bus's socket.
#   sandbox_test.sh SANDBOX fallback
#     Where user namespaces are refused, the command runs all the same, without the right to set
#     the clock: root drops it from its bounding set, another user gains none on the way.
#   sandbox_test.sh SANDBOX private-pipe
#     The pipe on which the namespace waits for its user map lies in a folder of the run's own.
set -euo pipefail
sandbox=$1
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
whole_range=" 0 0 4294967295"

[ "$(tr -s ' ' </proc/self/uid_map)" = "$whole_range" ] || { echo "SKIP: not started outside"; exit 0; }

if [ "$2" = buses ]; then
  seen=$(env DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/chronavo-session-bus XDG_RUNTIME_DIR=/tmp \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/tmp/chronavo-system-bus "$sandbox" \
    sh -c 'env | grep -E "^(DBUS_|XDG_RUNTIME_DIR=)"; ls /run/dbus 2>/dev/null' || true)
  [ -z "$seen" ] || fail "inside, a bus can still be found: $seen"
  echo PASS
  exit 0
fi

if [ "$2" = fallback ]; then
  # An unshare that fails stands in for a machine that refuses user namespaces. The sandbox goes
  # by a copy that any user may run.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nexit 1\n' >"$work/bin/unshare"
  cp "$sandbox" "$work/sandbox"
  chmod 0755 "$work" "$work/bin" "$work/bin/unshare" "$work/sandbox"
  # CAP_SYS_TIME is capability 25. Root drops it from its bounding set; a normal user's bounding
  # set holds it, but the user can use only what it holds.
  read -r bounding effective permitted ambient < <(PATH="$work/bin:$PATH" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/chronavo-session-bus "$work/sandbox" \
    sh -c 'for c in Bnd Eff Prm Amb; do sed -n "s/^Cap$c:\t//p" /proc/self/status; done' |
    paste -sd ' ')
  if [ "$(id -u)" = 0 ]; then
    (((16#$bounding >> 25) & 1)) && fail "root's command kept CAP_SYS_TIME: $bounding"
  fi
  for held in "$effective" "$permitted" "$ambient"; do
    (((16#$held >> 25) & 1)) && fail "the command holds CAP_SYS_TIME: $held"
  done
  # Nor does it reach the machine's buses, and through them the time service's set.
  buses=$(PATH="$work/bin:$PATH" DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/chronavo-session-bus \
    "$work/sandbox" sh -c 'env | grep -E "^(DBUS_SESSION|XDG_RUNTIME_DIR=)"; echo "$DBUS_SYSTEM_BUS_ADDRESS"' || true)
  case "$buses" in
    unix:path=/*) [ ! -e "${buses#unix:path=}" ] || fail "the system bus is at $buses" ;;
    *) fail "a bus can still be found: $buses" ;;
  esac
  if [ "$(id -u)" = 0 ]; then
    said=$(setpriv --reuid=65534 --regid=65534 --clear-groups env PATH="$work/bin:$PATH" \
      "$work/sandbox" sh -c 'echo ran; sed -n "s/^NoNewPrivs:\t//p" /proc/self/status' 2>&1) ||
      fail "another user's command did not run: $said"
    [ "$said" = "ran"$'\n'"1" ] || fail "another user's command: $said"
  fi
  echo PASS
  exit 0
fi
if [ "$2" = private-pipe ]; then
  # mkfifo as the sandbox finds it, which notes where it made the pipe (no tracer: it would take
  # newuidmap's set-user-ID right from it).
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\nexec %s "$@"\n' "$work/made" "$(command -v mkfifo)" \
    >"$work/bin/mkfifo"
  chmod 0755 "$work/bin/mkfifo"
  PATH="$work/bin:$PATH" "$sandbox" true
  pipe=$(head -1 "$work/made" 2>/dev/null || true)
  [ -n "$pipe" ] || fail "no pipe made"
  [ "$(dirname "$pipe")" != /tmp ] || fail "the pipe $pipe lies in /tmp itself"
  echo PASS
  exit 0
fi

claim=(env CHRONAVO_IN_SANDBOX=1 "CHRONAVO_SANDBOX_NS=$(readlink /proc/self/ns/user)")
# Another user than root could bind nothing over the machine's files anyway, and may not make a
# mount namespace outside a user namespace.
isolated=()
[ "$(id -u)" != 0 ] || isolated=(unshare --mount)

map=$("${isolated[@]}" "${claim[@]}" "$sandbox" cat /proc/self/uid_map | tr -s ' ' | head -1)
[ "$map" != "$whole_range" ] || fail "the command ran in the machine's user namespace"
! "${isolated[@]}" "${claim[@]}" "$sandbox" --check || fail "--check believed the claim"
! "${isolated[@]}" "$sandbox" --set-up-new-namespace true 2>/dev/null ||
  fail "the inner stage ran outside a namespace"
echo PASS
