#!/usr/bin/env bash
# tests/sandbox decides from the namespace whether it is inside, not from what the environment
# claims: a claim made outside still gets a namespace of its own, and the inner stage refuses to
# run outside one. Started outside the sandbox, in a mount namespace of its own so that even a
# sandbox that believed the claim could bind nothing over the machine's files.
#
#   sandbox_test.sh SANDBOX
set -euo pipefail
sandbox=$1
fail() { echo "FAIL: $*"; exit 1; }
whole_range=" 0 0 4294967295"

[ "$(tr -s ' ' </proc/self/uid_map)" = "$whole_range" ] || { echo "SKIP: not started outside"; exit 0; }
claim=(env CHRONAVO_IN_SANDBOX=1 "CHRONAVO_SANDBOX_NS=$(readlink /proc/self/ns/user)")

map=$(unshare --mount "${claim[@]}" "$sandbox" cat /proc/self/uid_map | tr -s ' ' | head -1)
[ "$map" != "$whole_range" ] || fail "the command ran in the machine's user namespace"
! unshare --mount "${claim[@]}" "$sandbox" --check || fail "--check believed the claim"
! unshare --mount "$sandbox" --set-up-new-namespace true 2>/dev/null ||
  fail "the inner stage ran outside a namespace"
echo PASS
