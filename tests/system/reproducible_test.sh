#!/usr/bin/env bash
# Two builds of the same commit from clean clones in two different folders give the same bytes:
# the .deb, chronavo.exe and the Windows zip. Both take their date from the commit
# (SOURCE_DATE_EPOCH unset). Run inside tests/sandbox: its /tmp is the run's own.
#
#   reproducible_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
unset SOURCE_DATE_EPOCH

# A clone has no Mbed TLS source of its own until scripts/setup fetches it: both builds take the
# source folder's.
mbedtls=$source_dir/build/reference/mbedtls
build_in() {  # build_in FOLDER: clone there, build both packages
  local clone=$1
  git clone --quiet "$source_dir" "$clone"
  for preset in linux windows; do
    (cd "$clone" && cmake --preset "$preset" -DCHRONAVO_TESTS=OFF -DCHRONAVO_MBEDTLS_DIR="$mbedtls" \
      >"$work/configure.log" 2>&1 &&
      cmake --build --preset "$preset" --target package >"$work/build.log" 2>&1) ||
      { cat "$work/configure.log" "$work/build.log"; fail "the $preset build in $clone"; }
  done
}
build_in "$work/first/chronavo"
build_in "$work/second/a/longer/path/to/chronavo"

for file in build/linux/chronavo_*_amd64.deb build/windows/chronavo.exe \
            build/windows/chronavo-*-windows.zip; do
  first=$(echo "$work"/first/chronavo/$file)
  second=$(echo "$work"/second/a/longer/path/to/chronavo/$file)
  [ -f "$first" ] && [ -f "$second" ] || fail "no $file"
  cmp "$first" "$second" || fail "$file differs between the two folders"
  echo "same bytes: $(basename "$first") ($(stat -c %s "$first") bytes)"
done
echo PASS
