#!/usr/bin/env bash
# What a user installs: the install tree, the .deb with its maintainer scripts, the Windows zip.
# Run inside tests/sandbox: it runs the installed program, and the maintainer scripts change a
# copy of /etc that only this mount namespace sees. Nothing is installed on the machine.
#
#   install_test.sh CASE BUILD_DIR VERSION
#   CASE: tree (cmake --install into a DESTDIR), deb (the package and lintian's verdict),
#         scripts (the maintainer scripts on a throwaway /etc), zip (the Windows package)
set -euo pipefail
case_name=$1 build=$2 version=$3
"$(dirname "$0")/../sandbox" --check || { echo "run me in tests/sandbox"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL ($case_name): $*"; exit 1; }

# Every file the Linux program installs, under its prefix.
linux_files="bin/chronavo
lib/systemd/system/chronavo.service
lib/systemd/system/chronavo.timer
share/applications/chronavo.desktop
share/chronavo/chronavo-autostart.desktop
share/doc/chronavo/README.md
share/doc/chronavo/changelog.gz
share/doc/chronavo/copyright
share/icons/hicolor/128x128/apps/chronavo.png
share/icons/hicolor/32x32/apps/chronavo.png
share/icons/hicolor/48x48/apps/chronavo.png
share/man/man1/chronavo.1.gz
share/polkit-1/rules.d/50-chronavo.rules"

make_deb() {
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
  deb=$(echo "$work"/deb/chronavo_"$version"_*.deb)
  [ -f "$deb" ] || fail "no chronavo_${version}_*.deb"
}

case $case_name in
  tree)
    DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local >/dev/null
    found=$(cd "$work/root/usr/local" && find . -type f -o -type l | sed 's|^\./||' | sort)
    [ "$found" = "$linux_files" ] || fail "installed files differ:$(diff <(echo "$linux_files") <(echo "$found"))"
    [ "$("$work/root/usr/local/bin/chronavo" --version)" = "chronavo $version" ] ||
      fail "--version of the installed program"
    for entry in applications/chronavo.desktop chronavo/chronavo-autostart.desktop; do
      desktop-file-validate "$work/root/usr/local/share/$entry" || fail "$entry does not validate"
    done
    grep -qx 'Categories=Utility;System;' "$work/root/usr/local/share/applications/chronavo.desktop" ||
      fail "the menu entry's categories"
    warnings=$(zcat "$work/root/usr/local/share/man/man1/chronavo.1.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"
    zcat "$work/root/usr/local/share/man/man1/chronavo.1.gz" | grep -q "chronavo $version" ||
      fail "the man page does not name the version"
    ;;
  deb)
    make_deb
    found=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
    [ "$found" = "$linux_files" ] || fail "packaged files differ:$(diff <(echo "$linux_files") <(echo "$found"))"
    info=$(dpkg-deb --info "$deb")
    for line in "Package: chronavo" "Version: $version" "Section: utils" "Priority: optional"; do
      grep -qx " $line" <<<"$info" || fail "no '$line' in the control file"
    done
    depends=$(dpkg-deb --field "$deb" Depends)
    for package in adduser libc6 libqt6widgets6 libsystemd0; do
      grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "$package missing from Depends: $depends"
    done
    for script in postinst postrm; do
      grep -qE "^ .* $script +#!/bin/sh$" <<<"$info" || fail "no $script"
    done
    verdict=$(lintian "$deb" 2>&1 | grep -v 'privileges' || true)
    echo "lintian: ${verdict:-no tags}"
    ! grep -q '^E:' <<<"$verdict" || fail "lintian reports errors"
    ;;
  scripts)
    make_deb
    dpkg-deb --control "$deb" "$work/control"
    # A copy of /etc seen only here, so that the scripts change nothing of the machine's.
    cp -a /etc "$work/etc" 2>/dev/null || true
    mount --bind "$work/etc" /etc
    ! getent group chronavo >/dev/null || fail "a group chronavo before the install"
    for step in "postinst configure" "postinst configure" "postrm remove"; do
      sh "$work/control/${step%% *}" "${step#* }" >/dev/null
      getent group chronavo >/dev/null || fail "no group chronavo after $step"
    done
    sh "$work/control/postrm" purge >/dev/null
    ! getent group chronavo >/dev/null || fail "the group stays after the purge"
    ;;
  zip)
    cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/zip" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log"; fail "cpack failed"; }
    zip="$work/zip/chronavo-$version-windows.zip"
    [ -f "$zip" ] || fail "no chronavo-$version-windows.zip"
    python3 -m zipfile -l "$zip"
    found=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
    [ "$found" = "$(printf 'LIESMICH.txt\nchronavo.exe')" ] || fail "zipped files: $found"
    python3 -m zipfile -e "$zip" "$work/unzipped"
    text="$work/unzipped/LIESMICH.txt"
    grep -q 'Change the system time' "$text" || fail "LIESMICH.txt does not name the right"
    grep -q 'chronavo.exe zeitserver' "$text" || fail "LIESMICH.txt does not show another server"
    grep -q "Chronavo $version" "$text" || fail "LIESMICH.txt does not name the version"
    [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || fail "LIESMICH.txt lines do not end in CR LF"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
