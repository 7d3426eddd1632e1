#!/usr/bin/env bash
# What a user installs: the install tree, the .deb with its maintainer scripts, the Windows zip.
# Run inside tests/sandbox: it runs the installed program, and the maintainer scripts change a
# copy of /etc that only this mount namespace sees. Nothing is installed on the machine.
#
#   install_test.sh CASE BUILD_DIR VERSION
#   CASE: tree (cmake --install into a DESTDIR), deb (the package, lintian's verdict, the
#         program's hardening), scripts (dpkg installs, removes and purges it into a folder of
#         its own, with its maintainer scripts acting on a throwaway /etc and on stand-ins for
#         systemd's helpers), zip (the Windows package)
set -euo pipefail
case_name=$1 build=$2 version=$3
test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox

# Every file the Linux program installs, under its prefix.
linux_files="bin/chronavo
lib/chronavo/chronavo-nts.so
lib/chronavo/chronavo-window.so
lib/systemd/system/chronavo.service
lib/systemd/system/chronavo.timer
share/applications/chronavo.desktop
share/chronavo/chronavo-autostart.desktop
share/doc/chronavo/README.gz
share/doc/chronavo/changelog.gz
share/doc/chronavo/copyright
share/icons/hicolor/128x128/apps/chronavo.png
share/icons/hicolor/32x32/apps/chronavo.png
share/icons/hicolor/48x48/apps/chronavo.png
share/lintian/overrides/chronavo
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
    installed="$work/root/usr/local/bin/chronavo"
    [ "$("$installed" --version)" = "chronavo $version" ] || fail "--version of the installed program"
    # Qt only where a window shows, the system bus's library only where the clock is set through
    # the time service, the TLS library only for nts://: the runs from the command line load
    # none of them (the dynamic loader
    # says what it loads); a window run finds the window system's module where the install put it
    # (here without a display, which it then says).
    # Nor does any of them load libm, libgcc_s or the shared C++ runtime: the program carries what
    # it calls of them.
    for run in --version --help "--query time://127.0.0.1:1" "--no-window --query"; do
      # shellcheck disable=SC2086  # the options
      loaded=$(env -u DISPLAY LD_DEBUG=files "$installed" $run 2>&1 >/dev/null |
        grep -E 'file=.*(libQt6|libsystemd|libgnutls|libm\.so|libgcc_s|libstdc\+\+)' || true)
      [ -z "$loaded" ] || fail "'chronavo $run' loaded $loaded"
    done
    said=$(env -u DISPLAY LD_DEBUG=files "$installed" 127.0.0.1 2>&1 >/dev/null || true)
    grep -q 'file=.*libQt6Widgets' <<<"$said" || fail "a window run did not load Qt: $said"
    grep -q '^chronavo: no display to show the window on (DISPLAY is not set)' <<<"$said" ||
      fail "a window run without a display said: $(grep -v '^ *[0-9]*:' <<<"$said")"
    said=$(LD_DEBUG=files "$installed" --query nts://127.0.0.1:1 2>&1 >/dev/null || true)
    grep -q 'file=.*libgnutls' <<<"$said" || fail "an nts:// run did not load GnuTLS: $said"
    # NTS's module carries its C++ runtime as the program does.
    ! grep -qE 'file=.*(libstdc\+\+|libgcc_s)' <<<"$said" ||
      fail "an nts:// run loaded the shared C++ runtime: $(grep -E 'libstdc|libgcc_s' <<<"$said")"
    # A copy without the module says so; one beside a module that others may write loads none.
    mkdir -p "$work/copy"
    cp "$installed" "$work/copy/chronavo"
    said=$(env -u DISPLAY "$work/copy/chronavo" 127.0.0.1 2>&1 || true)
    [ "$said" = "chronavo: the window system did not start (no chronavo-window.so beside $work/copy/chronavo or in $work/lib/chronavo); chronavo --no-window sets the clock without one" ] ||
      fail "a copy without the module said: $said"
    install -m 0664 "$work/root/usr/local/lib/chronavo/chronavo-window.so" "$work/copy/"
    said=$(env -u DISPLAY "$work/copy/chronavo" 127.0.0.1 2>&1 || true)
    [[ "$said" == *"$work/copy/chronavo-window.so may be written by others than its owner"* ]] ||
      fail "a module that others may write: $said"
    for entry in applications/chronavo.desktop chronavo/chronavo-autostart.desktop; do
      desktop-file-validate "$work/root/usr/local/share/$entry" || fail "$entry does not validate"
    done
    menu="$work/root/usr/local/share/applications/chronavo.desktop"
    # One main category (a second one shows the entry twice in some menus), and German beside
    # English.
    grep -qx 'Categories=Utility;Clock;' "$menu" || fail "the menu entry's categories"
    for key in 'Name\[de\]' 'Comment\[de\]'; do grep -q "^$key=" "$menu" || fail "no $key"; done
    hints=$(desktop-file-validate "$menu" 2>&1)
    [ -z "$hints" ] || fail "the menu entry: $hints"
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
    for package in adduser libc6 libgnutls30 libqt6widgets6 libsystemd0; do
      grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "$package missing from Depends: $depends"
    done
    [ "$(dpkg-deb --field "$deb" Recommends)" = "polkitd, ca-certificates" ] ||
      fail "polkitd and ca-certificates are not recommended"
    grep -qE "^ .* postinst +#!/bin/sh$" <<<"$info" || fail "no postinst"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/chronavo/copyright >"$work/copyright"
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
      "$work/copyright" || fail "the copyright file is not in the machine-readable format"
    grep -q 'The MIT License' "$work/copyright" || fail "the copyright file names no MIT licence"
    # The override of a misspelling that only some builds' pieces of text show may go unused:
    # lintian says so, and counts it.
    verdict=$(lintian --pedantic -I "$deb" 2>&1 | grep -v 'privileges' |
      grep -v 'unused-override spelling-error-in-binary unknow unknown' |
      grep -vE '^N: [0-9]+ hints? overridden; 1 unused override$' || true)
    echo "lintian --pedantic -I: ${verdict:-no tags}"
    [ -z "$verdict" ] || fail "lintian: $verdict"
    # The program as installed, hardened as Debian's build policy asks. Debian 12's own start files
    # (Scrt1.o, crti.o) carry no control-flow marker, so no program linked there has one, Debian's
    # own neither; that the code was compiled for it shows at its functions' entries instead.
    dpkg-deb -x "$deb" "$work/installed"
    hardening-check --nocfprotection "$work/installed/usr/bin/chronavo" ||
      fail "hardening-check"
    objdump -d --no-show-raw-insn "$build/chronavo" | grep -A1 '^[0-9a-f]* <main>:$' |
      grep -q endbr64 || fail "the code is not compiled with -fcf-protection"
    ;;
  scripts)
    make_deb
    # dpkg with a folder of its own to install into and a copy of its database and its log, the
    # maintainer scripts acting on a copy of /etc: nothing of the machine's changes. Triggers
    # stay recorded in the copy and are not run. /run is the test's own, adduser's lock in it,
    # and systemd seems to run there (/run/systemd/system): deb-systemd-helper,
    # deb-systemd-invoke and systemctl are stand-ins that log what they are asked, and know of no
    # unit installed or enabled before. The root dpkg installs into (DPKG_ROOT) has the machine's
    # accounts, as a root being set up has its own.
    # Owners are not kept: started by a user, the sandbox does not hold the machine's root. Files
    # closed to such a user stay behind: the shadow files, which the scripts need not read, and
    # dpkg's locks, which dpkg makes anew.
    cp -r --preserve=mode,timestamps,links /etc "$work/etc" 2>/dev/null || true
    mount --bind "$work/etc" /etc
    tar -C /var/lib --exclude=lock --exclude=lock-frontend --exclude=Lock -cf - dpkg |
      tar -C "$work" --no-same-owner -xf -
    mount -t tmpfs -o mode=0755 chronavo-run /run
    mkdir -p /run/systemd/system "$work/bin" "$work/root/etc"
    for file in group gshadow passwd shadow login.defs; do
      cp /etc/$file "$work/root/etc/" 2>/dev/null || true
    done
    for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
      printf '#!/bin/sh\necho "%s $*" >>"%s"\n%s\n' "$tool" "$work/calls" \
        "case \" \$* \" in *\" debian-installed \"* | *\" was-enabled \"* | *\" is-enabled \"*) [ -e \"$work/enabled\" ] || exit 1; esac" \
        >"$work/bin/$tool"
      chmod +x "$work/bin/$tool"
    done
    # dpkg wants root's tools on the PATH (ldconfig, start-stop-daemon), which a normal user's
    # PATH leaves out.
    stand_ins=$work/bin:/usr/local/sbin:/usr/sbin:/sbin:$PATH
    dpkg_here() {
      : >"$work/calls"
      PATH=$stand_ins dpkg --instdir="$work/root" --admindir="$work/dpkg" \
        --log="$work/dpkg-actions.log" --force-script-chrootless --no-triggers "$@" \
        >>"$work/dpkg.log" 2>&1
    }
    dpkg_ok() { dpkg_here "$@" || { cat "$work/dpkg.log"; fail "dpkg $*"; }; }
    calls() { paste -sd ';' "$work/calls"; }
    joined() { local IFS=';'; echo "$*"; }
    in_root() { grep "^chronavo:" "$work/root/etc/group" || true; }
    ! getent group chronavo >/dev/null || fail "a group chronavo before the install"
    dpkg_ok -i "$deb"
    dpkg_ok -i "$deb"
    # The group in the root dpkg installs into, once, a system group's; none on this system.
    [ "$(in_root | wc -l)" = 1 ] || fail "no group chronavo in the root, or more than one"
    gid=$(in_root | cut -d: -f3)
    [ "$gid" -ge 100 ] && [ "$gid" -le 999 ] || fail "the group's id $gid is not a system group's"
    ! getent group chronavo >/dev/null || fail "the group was made on this system, not in the root"
    [ -x "$work/root/usr/bin/chronavo" ] || fail "the program is not installed"
    # Into a root of its own, as here, systemd is not that root's: nothing is read again.
    [ "$(calls)" = "$(joined "deb-systemd-helper debian-installed chronavo.timer" \
      "deb-systemd-helper update-state chronavo.timer")" ] || fail "the install asked: $(calls)"
    # The removal keeps the timer's state, so that a timer the administrator enabled is enabled
    # again by a reinstall; it asks nothing of a systemd that is not the root's.
    dpkg_ok --remove chronavo
    [ "$(calls)" = "" ] || fail "the removal asked: $(calls)"
    [ -n "$(in_root)" ] || fail "the group went with the removal"
    # The purge forgets the timer, leaves the group, and needs no tool of adduser's, which may be
    # gone by then.
    for tool in adduser addgroup deluser delgroup; do
      printf '#!/bin/sh\nexit 127\n' >"$work/missing-$tool" && chmod +x "$work/missing-$tool"
      mount --bind "$work/missing-$tool" "/usr/sbin/$tool"
    done
    dpkg_ok --purge chronavo
    [ "$(calls)" = "deb-systemd-helper purge chronavo.timer" ] || fail "the purge asked: $(calls)"
    [ -n "$(in_root)" ] || fail "the group went with the purge"
    for tool in adduser addgroup deluser delgroup; do umount "/usr/sbin/$tool"; done

    # The scripts as dpkg runs them on the machine itself (no DPKG_ROOT): the group made on it;
    # systemd reads its units again after an install, an upgrade and a removal, and a running
    # timer takes up the new version's; on a removal the timer and the service stop first. Where
    # systemd does not run (a container, a chroot), nothing is read again, started or stopped.
    dpkg-deb -e "$deb" "$work/control"
    for systemd in runs absent; do
      [ $systemd = runs ] || rmdir /run/systemd/system
      : >"$work/calls"
      env -u DPKG_ROOT PATH="$stand_ins" "$work/control/postinst" configure 1.0.0 ||
        fail "postinst configure"
      expected=$(joined "deb-systemd-helper debian-installed chronavo.timer" \
        "deb-systemd-helper update-state chronavo.timer" "systemctl --system daemon-reload" \
        "deb-systemd-invoke try-restart chronavo.timer")
      [ $systemd = runs ] || expected=$(joined "deb-systemd-helper debian-installed chronavo.timer" \
        "deb-systemd-helper update-state chronavo.timer")
      [ "$(calls)" = "$expected" ] || fail "where systemd $systemd, the upgrade asked: $(calls)"
      : >"$work/calls"
      for script in prerm postrm; do
        env -u DPKG_ROOT PATH="$stand_ins" "$work/control/$script" remove || fail "$script remove"
      done
      expected=$(joined "deb-systemd-invoke stop chronavo.timer chronavo.service" \
        "systemctl --system daemon-reload")
      [ $systemd = runs ] || expected=""
      [ "$(calls)" = "$expected" ] || fail "where systemd $systemd, the removal asked: $(calls)"
    done
    # An upgrade, where systemd runs and the administrator enabled the timer: the old version's
    # prerm stops nothing (the timer goes on, and the new version's postinst restarts it), and the
    # new version's postinst enables that timer again and restarts it; so does an upgrade that
    # failed and is undone (abort-upgrade).
    mkdir -p /run/systemd/system
    touch "$work/enabled"
    : >"$work/calls"
    env -u DPKG_ROOT PATH="$stand_ins" "$work/control/prerm" upgrade 1.1.0 || fail "prerm upgrade"
    [ "$(calls)" = "" ] || fail "the upgrade's prerm asked: $(calls)"
    for action in "configure 1.0.0" "abort-upgrade 1.1.0"; do
      : >"$work/calls"
      # shellcheck disable=SC2086  # the action and its version
      env -u DPKG_ROOT PATH="$stand_ins" "$work/control/postinst" $action || fail "postinst $action"
      expected=$(joined "deb-systemd-helper debian-installed chronavo.timer" \
        "deb-systemd-helper --quiet was-enabled chronavo.timer" \
        "deb-systemd-helper enable chronavo.timer" "deb-systemd-helper update-state chronavo.timer" \
        "systemctl --system daemon-reload" "deb-systemd-invoke try-restart chronavo.timer")
      [ "$(calls)" = "$expected" ] || fail "postinst $action, the timer enabled, asked: $(calls)"
    done
    rm "$work/enabled"

    gid=$(getent group chronavo | cut -d: -f3)
    [ -n "$gid" ] && [ "$gid" -ge 100 ] && [ "$gid" -le 999 ] ||
      fail "no system group chronavo on the machine: '$(getent group chronavo)'"

    # A group chronavo that was there before the package: a system group is kept as it was,
    # install and purge alike; any other group (a user's, a directory service's) is refused, so
    # that its members do not get the rule's rights, in a root and on the machine alike.
    grep -v '^chronavo:' "$work/root/etc/group" >"$work/group" && cat "$work/group" >"$work/root/etc/group"
    echo 'chronavo:x:555:' >>"$work/root/etc/group"
    dpkg_ok -i "$deb"
    dpkg_ok --purge chronavo
    [ "$(in_root)" = 'chronavo:x:555:' ] || fail "the system group that was there changed"
    sed -i 's/^chronavo:x:555:/chronavo:x:4242:/' "$work/root/etc/group"
    ! dpkg_here -i "$deb" || fail "the install took an ordinary group chronavo"
    grep -q "chronavo already exists in $work/root and is not a system group" "$work/dpkg.log" ||
      fail "the refusal did not say why: $(cat "$work/dpkg.log")"
    [ "$(in_root)" = 'chronavo:x:4242:' ] || fail "the ordinary group that was there changed"
    grep -v '^chronavo:' /etc/group >"$work/group" && cat "$work/group" >/etc/group
    echo 'chronavo:x:4242:' >>/etc/group
    ! env -u DPKG_ROOT PATH="$stand_ins" "$work/control/postinst" configure 2>"$work/refused" ||
      fail "on the machine, the install took an ordinary group chronavo"
    grep -q "not a system group" "$work/refused" || fail "no reason: $(cat "$work/refused")"
    ;;
  zip)
    cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/zip" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log"; fail "cpack failed"; }
    zip="$work/zip/chronavo-$version-windows.zip"
    [ -f "$zip" ] || fail "no chronavo-$version-windows.zip"
    python3 -m zipfile -l "$zip"
    found=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip")
    folder="chronavo-$version"
    [ "$found" = "$(printf '%s\n' "$folder/LICENSE.txt" "$folder/LIESMICH.txt" "$folder/chronavo.exe")" ] ||
      fail "zipped files: $found"
    python3 -m zipfile -e "$zip" "$work/unzipped"
    grep -q 'MIT License' "$work/unzipped/$folder/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
    text="$work/unzipped/$folder/LIESMICH.txt"
    grep -q 'Change the system time' "$text" || fail "LIESMICH.txt does not name the right"
    grep -q 'chronavo.exe zeitserver' "$text" || fail "LIESMICH.txt does not show another server"
    grep -q "Chronavo $version" "$text" || fail "LIESMICH.txt does not name the version"
    grep -q 'schtasks /Create /TN Chronavo /SC ONLOGON /RL HIGHEST' "$text" ||
      fail "LIESMICH.txt does not give the scheduled task"
    [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || fail "LIESMICH.txt lines do not end in CR LF"
    # UTF-8 that every Notepad reads as such: with a byte-order mark (Notepad before Windows 10
    # 1903 takes a text without one for the ANSI code page).
    [ "$(head -c 3 "$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
      fail "LIESMICH.txt has no byte-order mark"
    iconv -f UTF-8 -t UTF-8 "$text" >/dev/null || fail "LIESMICH.txt is not UTF-8"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
