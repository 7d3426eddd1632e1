#!/usr/bin/env bash
# The layers of the sources: app on top; sync, timeproto and platform never include app/; no
# window-system backend includes the forms' classes, only their value interface.
#
#   layering_test.sh SRC
set -euo pipefail
src=$1
status=0
upward=$(grep -rln '#include "app/' "$src/sync" "$src/timeproto" "$src/platform" || true)
[ -z "$upward" ] || { echo "FAIL: includes app/: $upward"; status=1; }
backends=$(grep -rlE '#include "platform/forms/(forms|application|window_system)\.h"' \
  "$src/platform/qt" "$src/platform/win32" "$src/platform/posix" || true)
[ -z "$backends" ] || { echo "FAIL: a backend includes the forms' classes: $backends"; status=1; }
[ $status = 1 ] || echo PASS
exit $status
