#!/usr/bin/env bash
# The tests wherever a newcomer clones and whoever runs them. A clean clone goes under a folder of
# /var/tmp that is closed to others (mode 0700), into a folder whose name has a space, and is built
# outside it, in a folder of /tmp that is closed to others and has a space too (the sandbox's own
# /tmp covers the machine's, and binds the build back). There the tests that cross
# the sandbox's edges pass: the sandbox itself, sync_run as user 1000 (with polkit's daemon as a
# user of its own), a window on the clock shim, the service unit's command as a user of its own,
# the POSIX clock on the shim, the command line on the shim. Where the sandbox can hold a user
# besides root, none of them is skipped.
#
#   portability_test.sh SOURCE_DIR
#
# Started outside the sandbox on purpose: the sandbox's own set-up is what is checked. The build
# runs no program it builds; every test runs in the clone's sandbox.
set -euo pipefail
source_dir=$1
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"

# The work folder lies under /tmp.
tmp_folder=$work
var_folder=$(mktemp -d /var/tmp/chronavo-portability.XXXXXX)
at_exit 'rm -rf "$var_folder"'
chmod 0700 "$tmp_folder" "$var_folder"
tree="$var_folder/clone with space"
build="$tmp_folder/build with space"
log="$var_folder/log"

git clone --quiet "$source_dir" "$tree"
# The service unit's exposure is compared with the reference unit that the set-up fetched, where
# the machine has none of its own.
if [ -d "$source_dir/build/reference" ]; then
  mkdir -p "$tree/build" && cp -r "$source_dir/build/reference" "$tree/build/"
fi
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHRONAVO_TESTS=ON \
  >"$log" 2>&1 || { cat "$log"; fail "configure"; }
# What those tests run and install, not the whole build.
cmake --build "$build" --target chronavo chronavo_desktop_files clock_shim sync_run \
  unit_state_standin time_server ntp_server restrict_families timedated_tests posix_clock_tests \
  command_line_tests >"$log" 2>&1 || { cat "$log"; fail "build"; }

tests='^(sandbox_.*|timedated\.SecondUserTest\..*|timedated\.PolkitRuleTest\.LetsAMember.*'
tests+='|chronavo_window_success|service_unit|ShimClockTest\..*'
tests+='|CommandLine\.WithoutAWindowTheThreeLinesArePrinted)$'
code=0
ctest --test-dir "$build" -R "$tests" --no-tests=error --output-on-failure >"$log" 2>&1 || code=$?
cat "$log"
[ "$code" = 0 ] || fail "tests failed in '$tree', built in '$build'"
if "$tree/tests/sandbox" awk '$1 <= 1000 && 1000 < $1 + $3 { found = 1 } END { exit !found }' \
  /proc/self/uid_map; then
  ! grep -q "did not run" "$log" || fail "tests were skipped although the sandbox has a second user"
fi
echo PASS
