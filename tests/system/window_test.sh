#!/usr/bin/env bash
# The built program as a user starts it, under Xvfb, against a scripted server on port 37.
# Run only inside tests/sandbox: the program tries to set the clock.
#
#   window_test.sh CASE ARTIFACTS TIME_SERVER CLOCK_SHIM -- PROGRAM...
#   CASE: success (clock shim in place), refused (the set is refused), silent,
#         in-step (the server's time less than half a second off, which Wine lets pass),
#         streams (standard output and error closed, then standard output full; Linux only),
#         summer-time (the clock in one season, the server in the other, both ways; clock shim),
#         ipv6 (the server on [::1] only, the program given "[::1]"),
#         regional-texts, regional-texts-932 (Windows: a Japanese date and AM/PM texts in the
#         user's settings, under code page 1252 and 932),
#         slide, slide-openbox (Linux: the slide as the X server sees it, read by an X recorder
#         of the tests' own; once under a window manager), clicks (Linux: the top line does
#         nothing, the bottom one starts the slide, the middle one during the slide changes
#         nothing), nts-real, nts-untrusted, nts-ntpsec (over NTS from chrony, set; a
#         certificate not trusted: "Connection Error!", nothing set; from ntpsec's ntpd, set),
#         relayed-ntp-drop-request, relayed-nts-drop-reply, relayed-ntp-slow, relayed-ntp-drop-all
#         (a path that loses or holds back packets: a time, or after three requests the box),
#         focus (another window has the keyboard and keeps it while the notification shows)
#   PROGRAM: the command that starts it, chronavo or wine64 chronavo.exe
set -euo pipefail
case_name=$1 artifacts=$2 time_server=$3 clock_shim=$4
shift 4
[ "${1:-}" = -- ] && shift
program=("$@")

test_case=$case_name
# shellcheck source=../fixtures/script_lib.sh
. "$(dirname "$0")/../fixtures/script_lib.sh"
require_sandbox
mkdir -p "$artifacts"
explain_failure() {
  echo "display ${DISPLAY:-none}; X server log:"; cat "$work/xvfb.log" 2>/dev/null
  echo "the program's standard error:"; cat "$work/stderr" 2>/dev/null
}
# The program with the clock shim's virtual clock, where the case has one.
with_shim=("$fixtures/with_clock_shim" "$clock_shim")

readonly screen_width=1024
# 2024-03-15 12:00:05 UTC: 3919492805 seconds since 1900, 1710504005 since 1970.
readonly count_hex=E99EB6C5 unix_seconds=1710504005

# shellcheck source=../fixtures/virtual_display.sh
. "$fixtures/virtual_display.sh"
start_virtual_display "$work" ${screen_width}x768x24 || fail "no X server"
started "$virtual_display_pid"

serve() {
  rm -f "$work/server"
  "$time_server" --port 37 "$@" >"$work/server" 2>"$work/server.log" &
  server=$!
  started "$server"
  for _ in $(seq 200); do [ -s "$work/server" ] && return; sleep 0.05; done
  fail "the time server did not start: $(cat "$work/server.log")"
}
# The scripted NTP server on port 123, with the script's steps.
serve_ntp() {
  rm -f "$work/server"
  "$(dirname "$time_server")/ntp_server" --port 123 "$@" >"$work/server" 2>"$work/server.log" &
  server=$!
  started "$server"
  for _ in $(seq 200); do [ -s "$work/server" ] && return; sleep 0.05; done
  fail "the NTP server did not start: $(cat "$work/server.log")"
}
# chrony, a real NTP server, on port 123: serving the machine's own clock (-x: it controls no
# clock), as a server of stratum 10 without a source of its own.
serve_chrony() {
  local chronyd=${CHRONAVO_CHRONY_ROOT:-}/usr/sbin/chronyd
  [ -x "$chronyd" ] || fail "no chronyd at '$chronyd': scripts/setup unpacks chrony's package there"
  printf '%s\n' "local stratum 10" "allow 127.0.0.1" "allow ::1" "cmdport 0" \
    "pidfile $work/chronyd.pid" >"$work/chrony.conf"
  [ -z "${1:-}" ] || cat "$1" >>"$work/chrony.conf"  # more of its configuration
  "$chronyd" -x -d -u root -f "$work/chrony.conf" >"$work/chrony.log" 2>&1 &
  started $!
  wait_for 10 sh -c '[ -n "$(ss -Hln "sport = :123")" ]' ||
    fail "chronyd did not start: $(cat "$work/chrony.log")"
}

# A certificate for localhost from an authority of the test's own, which stands in for the system's
# store in the sandbox's mounts; untrusted: from an authority that is not the one trusted.
certificate_for_localhost() {
  # shellcheck source=../fixtures/test_certificates.sh
  . "$fixtures/test_certificates.sh"
  make_authority "Chronavo Test CA"
  local issuer="Chronavo Test CA"
  if [ "${1:-}" = untrusted ]; then
    issuer=stranger
    make_authority stranger
  fi
  make_certificate localhost "$issuer" 30 "DNS:localhost"
  trust_only "Chronavo Test CA"
}
# chronyd as an NTS server too, with that certificate.
serve_chrony_nts() {
  certificate_for_localhost "${1:-}"
  printf '%s\n' "ntsserverkey $work/localhost.key" "ntsservercert $work/localhost.pem" \
    "ntsdumpdir $work" >"$work/chrony-nts.conf"
  serve_chrony "$work/chrony-nts.conf"
}

# Ids of the program's visible windows of the given size ("169x42"); the box has another size.
# The display is the test's own, so every window on it is the program's; the notification window
# is found by its size, since under Wine its name is its lines.
visible_windows() {
  local size=$1 id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | grep -q "Geometry: $size\$"; then echo "$id"; fi
  done
}
# The error box: titled like the program, neither the notification window nor a 1x1 stand-in
# for an application's hidden window.
other_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Chronavo\.\.\.$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" | grep -qE "Geometry: (169x42|1x1)\$" || echo "$id"
  done
}
position_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p'; }
opacity_of() { xprop -id "$1" _NET_WM_WINDOW_OPACITY | sed -n 's/.*= //p'; }
shoot() {  # shoot NAME ID
  local geometry
  geometry=$(xwininfo -id "$2" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width/{w=$2} /Height/{h=$2} END{print w "x" h "+" x "+" y}')
  import -window root -crop "$geometry" +repage "$artifacts/$1.png"
}
# The notification, shown with no error box beside it, and its screenshot: sets window and name (its
# title, which under Wine is its lines).
shoot_the_notification() {
  window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
  [ -z "$(other_windows)" ] || fail "an error box"
  shoot "window-$case_name" "$window"
  name=$(xdotool getwindowname "$window")
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The program's own window of 169 x 42, by the process that shows it (a window manager's frame
# around it has the same size).
program_window() {
  local id pid
  # The program, or strace's child where it is traced.
  for pid in "$app" $(pgrep -P "$app"); do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      if xdotool getwindowgeometry "$id" | grep -q "Geometry: 169x42\$"; then echo "$id"; fi
    done
  done
}
# What the program sends the X server from now on: the X recorder on its connection.
record() {  # record WINDOW
  "$fixtures/x_recorder.py" "$1" >"$work/recorded" 2>"$work/recorder.log" &
  recorder=$!
  started $recorder
  wait_for_output 10 grep -sx recording "$work/recorded" >/dev/null ||
    fail "the X recorder did not start: $(cat "$work/recorder.log")"
}
moves_of() { awk -v w="$1" '$1 == "move" && $2 == w { print $3, $4 }' "$work/recorded"; }
# The slide as the X server saw it, once the program has ended (and the recorder, which may be
# behind on a busy machine, has written all): one pixel to the right per tick from the corner to
# one beyond the screen's edge, each tick's requests in a write of their own (a pile that waited
# for a later write is a freeze on screen), the opacity one step down per tick from 120 to 0, the
# window gone after the last move, and no question asked of the server at each tick (a few in
# all: where the slide begins, at a click, at its end).
expect_the_course() {  # expect_the_course WINDOW
  local window=$1 course writes fades last_move gone
  recorder_done() { kill -0 "$recorder" 2>/dev/null || echo done; }
  wait_for_output 10 recorder_done >/dev/null || fail "the X recorder did not see the program end"
  course=$(moves_of "$window" | uniq | awk -v edge=$((screen_width + 1)) '
    $2 != 0 { print "moved off the top: " $0; exit }
    NR > 1 && $1 != x + 1 { print "from " x " to " $1; exit }
    { x = $1 } END { if (x != edge) print "ended at " x }')
  [ -z "$course" ] || fail "the moves: $course"
  [ "$(moves_of "$window" | uniq | head -1)" = "$((screen_width - 168)) 0" ] ||
    fail "the first move went to $(moves_of "$window" | head -1)"
  # Each tick's requests go out in a write of their own (the fault this catches sent the last 50
  # moves, which have no fade, in one write half a second late): counted in the program's writes,
  # which a busy machine does not merge as it may the server's reading of them.
  writes=$(grep -c 'writev(' "$work/writes")
  [ "$writes" -ge 170 ] || fail "$writes writes to the X server for a slide of 170 ticks"
  fades=$(awk -v w="$window" '$1 == "opacity" && $2 == w { print $3 }' "$work/recorded" | uniq |
    awk '{ print $1 / 16843009 }' | paste -sd ' ')
  [ "$fades" = "$(seq -s ' ' 119 -1 0)" ] || fail "the opacity went $fades"
  last_move=$(grep -n "^move $window " "$work/recorded" | tail -1 | cut -d: -f1)
  gone=$(grep -n "^gone $window\$" "$work/recorded" | tail -1 | cut -d: -f1)
  [ -n "$gone" ] && [ "$gone" -gt "$last_move" ] ||
    fail "the window was not gone after its last move"
  [ "$(grep -cx reply "$work/recorded")" -lt 20 ] ||
    fail "$(grep -cx reply "$work/recorded") round trips during the slide of 170 ticks"
}
# Screenshot of the top-right corner once the slide is half-way (85 ticks).
shoot_half_way() {  # shoot_half_way NAME WINDOW
  half_way() { [ "$(moves_of "$2" | wc -l)" -ge 85 ] && echo yes; }
  wait_for_output 30 half_way "$1" "$2" >/dev/null || fail "the slide did not get half-way"
  import -window root -crop 169x42+$((screen_width - 169))+0 +repage "$artifacts/$1.png"
}

host=127.0.0.1  # the time server the program is given
locale=(LC_ALL=de_DE.UTF-8)  # the program's locale variables
start() {  # start [traced] [shimmed] [VARIABLE=VALUE...]: the program, its writes to the X server
  # counted by strace when traced, on the shim's clock when shimmed
  local shim=() trace=()
  if [ "${1:-}" = traced ]; then
    trace=(strace -f -qq -e trace=writev,write -o "$work/writes") && shift
  fi
  if [ "${1:-}" = shimmed ]; then shim=("${with_shim[@]}") && shift; fi
  began=$(now_ms)
  "${trace[@]}" "${shim[@]}" env "$@" "${locale[@]}" TZ=Europe/Berlin "${program[@]}" "$host" \
    >"$work/stdout" 2>"$work/stderr" &
  app=$!
  started "$app"
}
# As some launchers start programs: standard output and error closed.
start_with_streams_closed() {
  began=$(now_ms)
  env "${locale[@]}" TZ=Europe/Berlin "${program[@]}" 127.0.0.1 >&- 2>&- &
  app=$!
  started "$app"
}
# The Linux program prints what its window shows; the Windows program, which has no console,
# prints nothing of it (only why a run did not set the clock, on a standard error it was given).
prints_lines() { [[ "${program[*]}" != *wine* ]]; }
expect_printed() {  # expect_printed TEXT: standard output once the run has ended
  local printed
  printed=$(cat "$work/stdout")
  [ "$printed" = "$1" ] || fail "printed '$printed', not '$1'"
}
finish() {  # finish MIN_MS: the program ends by itself, with exit code 0, not before MIN_MS
  local deadline=$((SECONDS + 30)) code=0
  while kill -0 "$app" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  if kill -0 "$app" 2>/dev/null; then
    echo "where the program stands:"
    gdb -p "$app" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' || true
    fail "still running 30 s after it should have ended"
  fi
  wait "$app" || code=$?
  [ "$code" = 0 ] || fail "exit code $code"
  local took=$(($(now_ms) - began))
  [ "$took" -ge "$1" ] || fail "ended after $took ms, before $1 ms"
  echo "ended after $took ms with exit code 0"
}

case $case_name in
  success)
    # The server waits a second before it answers: no window may be mapped meanwhile.
    serve pause:1000 send:$count_hex close
    : >"$work/sets"
    start shimmed CHRONAVO_SHIM_NOW=$((unix_seconds - 3)).6 CHRONAVO_SHIM_LOG="$work/sets"
    sleep 0.8  # inside the server's pause of a second: what is checked is that nothing shows
    [ -z "$(visible_windows 169x42)" ] || fail "window mapped before the server answered"
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    [ "$(position_of "$window")" = "855,0" ] || fail "window at $(position_of "$window")"
    first_opacity=$(opacity_of "$window")
    [ "$first_opacity" = 2021161080 ] || fail "opacity $first_opacity, not 120/255"
    shoot window "$window"
    if prints_lines; then
      # A log or a pipe has the lines while the window still shows them.
      [ "$(wc -l <"$work/stdout")" = 3 ] || fail "not the three lines while the window shows"
      # The right to set the clock is held but not in force while the window system runs: the
      # process's effective set lacks CAP_SYS_TIME (25), its permitted set has it.
      capability() { grep "^$1:" "/proc/$app/status" | awk '{print $2}'; }
      (((0x$(capability CapEff) >> 25 & 1) == 0)) || fail "CAP_SYS_TIME in force in the window"
      (((0x$(capability CapPrm) >> 25 & 1) == 1)) || fail "CAP_SYS_TIME not permitted"
    fi
    [ "$(cat "$work/sets")" = "$unix_seconds.000000000" ] || fail "clock set to $(cat "$work/sets")"
    # The slide: the opacity steps down (or the window is gone already).
    lower_opacity() {
      local now
      now=$(opacity_of "$window" 2>/dev/null) || { echo gone; return; }
      [ -n "$now" ] && [ "$now" -lt "$first_opacity" ] && echo "$now"
    }
    wait_for_output 30 lower_opacity >/dev/null || fail "opacity did not step down ($(opacity_of "$window"))"
    finish 4700
    # The virtual clock went on while the server paused: the old time and the offset by their
    # shape, the new time exactly.
    printed=$(cat "$work/stdout")
    [[ "$printed" =~ ^old:\ 15\.03\.2024\ 13:00:0[2-4]$'\n'(slow:\ 0[1-3]sec\ |\+/-\ 0\ sec)$'\n'new:\ 15\.03\.2024\ 13:00:05$ ]] ||
      fail "printed '$printed'"
    ;;
  refused)
    serve send:$count_hex close
    start
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    [ "$(position_of "$window")" = "855,0" ] || fail "window at $(position_of "$window")"
    [ "$(opacity_of "$window")" = 2021161080 ] || fail "opacity $(opacity_of "$window"), not 120/255"
    shoot window-refused "$window"
    finish 4700
    if prints_lines; then
      expect_printed "Error while setting time!"
      grep -q '^chronavo: the clock was not set: no system bus' "$work/stderr" ||
        fail "no reason on standard error: $(cat "$work/stderr")"
    fi
    ;;
  in-step)
    serve now close
    start
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    [ "$(position_of "$window")" = "855,0" ] || fail "window at $(position_of "$window")"
    shoot window-in-step "$window"
    finish 4700
    ;;
  silent)
    serve silence
    start
    box=$(wait_for_output 30 other_windows) || fail "no error box"
    [ -z "$(visible_windows 169x42)" ] || fail "window visible while the box is open"
    shoot error-box "$box"
    # No window manager here: give the box the focus, then press Return as a user would.
    xdotool windowfocus --sync "$box"
    xdotool key Return
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no waiting window after the box"
    [ "$(position_of "$window")" = "855,0" ] || fail "waiting window at $(position_of "$window")"
    shoot window-waiting "$window"
    sleep 4  # it waits: no timer ends it
    [ -n "$(visible_windows 169x42)" ] || fail "the waiting window went by itself"
    began=$(now_ms)
    xdotool mousemove 939 21 click 1  # the middle line
    finish 1700
    # The run ended in the error box: no line to print.
    if prints_lines; then expect_printed ""; fi
    ;;
  streams)
    # The X connection must not take the place of a closed standard output or error, where the
    # program's lines would go into the protocol's stream.
    serve send:$count_hex close
    start_with_streams_closed
    wait_for_output 30 visible_windows 169x42 >/dev/null || fail "no window with output and error closed"
    finish 4700
    # A full standard output: the window shows and the exit status stays 0; standard error says
    # that the lines could not be written.
    began=$(now_ms)
    env "${locale[@]}" TZ=Europe/Berlin "${program[@]}" 127.0.0.1 >/dev/full 2>"$work/stderr" &
    app=$!
    started "$app"
    wait_for_output 30 visible_windows 169x42 >/dev/null || fail "no window with standard output full"
    finish 4700
    grep -qx "chronavo: write error: No space left on device" "$work/stderr" ||
      fail "no write error on standard error"
    # A pipe whose reader is gone: the write fails (no SIGPIPE ends the program), the window
    # shows, and the exit status stays 0.
    exec {nobody_reads}> >(exit 0)
    sleep 0.2  # the reader has gone
    began=$(now_ms)
    env "${locale[@]}" TZ=Europe/Berlin "${program[@]}" 127.0.0.1 >&$nobody_reads \
      2>"$work/stderr" &
    app=$!
    started "$app"
    exec {nobody_reads}>&-
    wait_for_output 30 visible_windows 169x42 >/dev/null || fail "no window with standard output broken"
    finish 4700
    grep -qx "chronavo: write error: Broken pipe" "$work/stderr" ||
      fail "no write error on standard error: $(cat "$work/stderr")"
    ;;
  summer-time)
    # Berlin, 2026: a clock stopped in January set on 1 July 12:00 UTC, and one stopped in July set
    # on 18 December 12:00 UTC. The new line is the time the clock shows once set.
    for run in "1768032000.4 EDEF7FC0 1782907200 10.01.2026 09:00:00 01.07.2026 14:00:00" \
               "1782907200.4 EECF9EC0 1797595200 01.07.2026 14:00:00 18.12.2026 13:00:00"; do
      read -r clock count utc old_date old_time new_date new_time <<<"$run"
      if [ -n "${server:-}" ]; then kill "$server" && wait "$server" 2>/dev/null || true; fi
      serve send:$count close
      : >"$work/sets"
      start shimmed CHRONAVO_SHIM_NOW=$clock CHRONAVO_SHIM_LOG="$work/sets"
      window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
      shoot "window-summer-time-$new_date" "$window"
      finish 4700
      [ "$(cat "$work/sets")" = "$utc.000000000" ] || fail "clock set to $(cat "$work/sets")"
      printed=$(cat "$work/stdout")
      [[ "$printed" == "old: $old_date $old_time"$'\n'*$'\n'"new: $new_date $new_time" ]] ||
        fail "printed '$printed'"
    done
    ;;
  ipv6)
    # The whole run over IPv6: no error box, the window with the run's lines.
    serve --address ::1 now close
    host='[::1]'
    start
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    [ -z "$(other_windows)" ] || fail "an error box"
    shoot window-ipv6 "$window"
    finish 4700
    if prints_lines; then expect_printed "Error while setting time!"; fi
    ;;
  regional-texts | regional-texts-932)
    # Texts that no ANSI code page holds whole, in a German user's settings. Under 932 the system
    # is Japanese: Wine takes the code page from LC_CTYPE, the user's locale from the rest. The
    # user's locale stays the session's, since Wine puts the settings back to a locale's own
    # whenever a program of another one starts, and the session's own programs start at any time.
    # Under Wine the window's name is its lines; its size follows the font's height.
    [ "$case_name" = regional-texts ] || locale=(LC_ALL= LANG=de_DE.UTF-8 LC_CTYPE=ja_JP.UTF-8)
    settings() { "${program[0]}" reg "$@" >/dev/null 2>&1; }
    key='HKCU\Control Panel\International'
    settings export "$key" "$work/international.reg" /y || fail "no settings to keep"
    at_exit 'settings import "$work/international.reg"'
    for setting in "sShortDate=yyyy'年'M'月'd'日'" "sTimeFormat=tt h:mm:ss" \
      s1159=午前 s2359=午後; do
      settings add "$key" /v "${setting%%=*}" /t REG_SZ /d "${setting#*=}" /f ||
        fail "could not set ${setting%%=*}"
    done
    serve now close
    start
    window=$(wait_for_output 30 xdotool search --onlyvisible --name '^old: ') || fail "no window"
    name=$(xdotool getwindowname "$window")
    [[ "$name" == old:\ *年*月*日\ 午[前後]\ * ]] || fail "the window's name is '$name'"
    shoot "window-$case_name" "$window"
    finish 4700
    ;;
  slide | slide-openbox)
    if [ "$case_name" = slide-openbox ]; then
      mkdir "$work/home"
      HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
      started $!
      wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'; }
      wait_for_output 10 wm_up >/dev/null || fail "openbox did not start: $(cat "$work/openbox.log")"
    fi
    serve send:$count_hex close
    start traced shimmed CHRONAVO_SHIM_NOW=$((unix_seconds - 3)).6
    window=$(wait_for_output 30 program_window) || fail "no window 169x42"
    [ "$(position_of "$window")" = "855,0" ] || fail "window at $(position_of "$window")"
    record "$window"
    shoot_half_way "window-$case_name-half-way" "$window"
    finish 4700
    expect_the_course "$window"
    ;;
  clicks)
    serve send:$count_hex close
    start traced shimmed CHRONAVO_SHIM_NOW=$((unix_seconds - 3)).6
    window=$(wait_for_output 30 program_window) || fail "no window 169x42"
    record "$window"
    xdotool mousemove 939 7 click 1  # the top line
    sleep 1
    [ -z "$(moves_of "$window")" ] || fail "a click on the top line started the slide"
    began=$(now_ms)
    xdotool mousemove 939 35 click 1  # the bottom line
    moved() { moves_of "$window" | head -1; }
    wait_for_output 2 moved >/dev/null || fail "a click on the bottom line did not start the slide"
    # The middle line, where the window is now: the slide goes on as it was.
    x=$(moves_of "$window" | tail -1 | cut -d' ' -f1)
    xdotool mousemove $((x + 84)) 21 click 1
    finish 1700
    expect_the_course "$window"
    ;;
  ntp | ntp-kiss | ntp-burst)
    host=ntp://127.0.0.1
    # A burst: a thousand datagrams from the server's address that answer no request, sent as
    # fast as the server can, before the reply.
    before=()
    [ "$case_name" != ntp-burst ] || mapfile -t before < <(yes stray | head -1000)
    if [ "$case_name" = ntp-kiss ]; then
      serve_ntp kiss:DENY
      start
    elif prints_lines; then
      # The server's clock at 2024-03-15 12:00:05 UTC now, the shim's 2.4 s behind it.
      serve_ntp "${before[@]}" "answer:$((unix_seconds * 1000 - $(now_ms)))"
      : >"$work/sets"
      start shimmed CHRONAVO_SHIM_NOW=$((unix_seconds - 3)).6 CHRONAVO_SHIM_LOG="$work/sets"
    else
      serve_ntp "${before[@]}" answer  # in step: Wine lets a set of less than half a second pass
      start
    fi
    shoot_the_notification
    [ "$(position_of "$window")" = "855,0" ] || fail "window at $(position_of "$window")"
    finish 4700
    if [ "$case_name" = ntp-kiss ]; then
      if prints_lines; then
        expect_printed "Connection Error!"
        grep -qx "chronavo: 127.0.0.1 refused the query (kiss code DENY)" "$work/stderr" ||
          fail "no reason on standard error: $(cat "$work/stderr")"
      else
        [ "$name" = "Connection Error!" ] || fail "the window's name is '$name'"
      fi
    elif prints_lines; then
      printed=$(cat "$work/stdout")
      [[ "$printed" =~ ^old:\ 15\.03\.2024\ 13:00:0[2-4]$'\n'slow:\ 0[2-3]sec\ $'\n'new:\ 15\.03\.2024\ 13:00:0[5-7]$ ]] ||
        fail "printed '$printed'"
      grep -q '^17105040[0-9][0-9]\.' "$work/sets" || fail "clock set to $(cat "$work/sets")"
    else
      [[ "$name" == "old: "*", +/- 0 sec, new: "* ]] || fail "the window's name is '$name'"
    fi
    ;;
  nts-real | nts-untrusted | nts-ntpsec)
    # Over NTS from chrony or ntpsec, or "Connection Error!" for a certificate not trusted. The
    # Linux program on the shim's clock 31 s ahead (a certificate made just now is not yet valid
    # for a clock behind; a start that a busy machine delays makes the offset smaller); the
    # Windows program on the real clock, which the server serves: in step, as Wine lets pass.
    case $case_name in
      nts-real) serve_chrony_nts ;;
      nts-untrusted) serve_chrony_nts untrusted ;;
      *)
        certificate_for_localhost
        # shellcheck source=../fixtures/ntpsec.sh
        . "$fixtures/ntpsec.sh"
        serve_ntpsec "${CHRONAVO_NTPSEC_ROOT:-}"
        ;;
    esac
    host=nts://localhost
    : >"$work/sets"
    if prints_lines; then
      start shimmed CHRONAVO_SHIM_NOW=$(($(date +%s) + 31)) CHRONAVO_SHIM_LOG="$work/sets"
    else
      start
    fi
    shoot_the_notification
    finish 4700
    if ! prints_lines; then
      if [ "$case_name" = nts-untrusted ]; then
        [ "$name" = "Connection Error!" ] || fail "the window's name is '$name'"
        # Started with a standard error, the Windows program says why there, as the Linux one.
        tr -d '\r' <"$work/stderr" |
          grep -qx "chronavo: localhost: the certificate is not from a trusted authority" ||
          fail "no reason on standard error: $(cat "$work/stderr")"
      else
        [[ "$name" == "old: "*", +/- 0 sec, new: "* ]] || fail "the window's name is '$name'"
      fi
    elif [ "$case_name" != nts-untrusted ]; then
      [[ "$(sed -n 2p "$work/stdout")" =~ ^fast:\ (2[0-9]|3[01])sec\ $ ]] ||
        fail "printed '$(cat "$work/stdout")'"
      [ -s "$work/sets" ] || fail "the clock was not set"
    else
      expect_printed "Connection Error!"
      grep -qx "chronavo: localhost: the certificate is not from a trusted authority" \
        "$work/stderr" || fail "no reason on standard error: $(cat "$work/stderr")"
      [ ! -s "$work/sets" ] || fail "the clock was set: $(cat "$work/sets")"
    fi
    ;;
  keys | keys-return | keys-keypad-enter)
    # Esc, Return and the keypad's Enter each do what a click on the middle line does.
    case $case_name in
      keys) key=Escape ;;
      keys-return) key=Return ;;
      *) key=KP_Enter ;;
    esac
    serve silence
    start
    box=$(wait_for_output 30 other_windows) || fail "no error box"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no waiting window after the box"
    sleep 1
    [ -n "$(visible_windows 169x42)" ] || fail "the waiting window went by itself"
    began=$(now_ms)
    xdotool windowfocus --sync "$window"
    xdotool key "$key"
    finish 1700
    ;;
  idn)
    # The name's ASCII form is among the tests' own names (fixtures/hosts), which Wine's session
    # has already; the Linux program gets them here, in the sandbox's mount namespace.
    if prints_lines; then
      cat /etc/hosts "$fixtures/hosts" >"$work/hosts"
      mount --bind "$work/hosts" /etc/hosts
    fi
    serve now close
    host=zeitmüller.test
    if prints_lines; then
      start shimmed CHRONAVO_SHIM_NOW=$(($(date +%s) - 3))
      window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    else
      # Under Wine the window's name is its lines; its size follows code page 932's font.
      locale=(LC_ALL= LANG=de_DE.UTF-8 LC_CTYPE=ja_JP.UTF-8)
      start
      window=$(wait_for_output 30 xdotool search --onlyvisible --name '^old: ') || fail "no window"
    fi
    [ -z "$(other_windows)" ] || fail "an error box"
    shoot window-idn "$window"
    name=$(xdotool getwindowname "$window")
    finish 4700
    if prints_lines; then
      [[ "$(sed -n 1p "$work/stdout")" == "old: "* ]] || fail "printed '$(cat "$work/stdout")'"
    else
      [[ "$name" == "old: "* ]] || fail "the window's name is '$name'"
    fi
    ;;
  ntp-real)
    serve_chrony
    host=ntp://127.0.0.1
    if prints_lines; then
      : >"$work/sets" && : >"$work/missed"
      start shimmed CHRONAVO_SHIM_NOW=$(($(date +%s) - 3)) CHRONAVO_SHIM_LOG="$work/sets" \
        CHRONAVO_SHIM_MISS="$work/missed"
    else
      start
    fi
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    [ -z "$(other_windows)" ] || fail "an error box"
    shoot window-ntp-real "$window"
    name=$(xdotool getwindowname "$window")
    finish 4700
    if prints_lines; then
      # The shim's clock starts 3 s (and the part of a second that date drops) behind, from the
      # program's start, which a busy machine delays.
      [[ "$(sed -n 2p "$work/stdout")" =~ ^slow:\ 0[3-9]sec\ $ ]] ||
        fail "printed '$(cat "$work/stdout")'"
      missed=$(cat "$work/missed")
      [ -n "$missed" ] || fail "the clock was not set: $(cat "$work/sets")"
      # Set to chrony's clock, which is the machine's, not left seconds behind. How near is the
      # accuracy benchmark's (bench/accuracy); a bound of half a second no load can break.
      [ "${missed#-}" -lt 500000000 ] || fail "the clock was set $missed ns from chrony's"
      echo "set $missed ns from chrony's clock"
    else
      [[ "$name" == "old: "*", +/- 0 sec, new: "* ]] || fail "the window's name is '$name'"
    fi
    ;;
  focus)
    # Another window has the keyboard: the notification shows and slides away, and the keyboard
    # stays where it was, so that what is typed meanwhile reaches that window. The Linux program
    # under a window manager, which gives a new window the focus unless it asks for none; Wine
    # gives a Windows program's window the focus as Windows does, unless it shows without
    # activation.
    if prints_lines; then
      mkdir "$work/home"
      HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
      started $!
      wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'; }
      wait_for_output 10 wm_up >/dev/null || fail "openbox did not start: $(cat "$work/openbox.log")"
    fi
    "$fixtures/focus_holder.py" >"$work/holder.log" 2>&1 &
    started $!
    holder=$(wait_for_output 10 sed -n 's/^focused //p' "$work/holder.log") ||
      fail "the other window did not take the focus: $(cat "$work/holder.log")"
    serve send:$count_hex close
    start
    window=$(wait_for_output 30 visible_windows 169x42) || fail "no window 169x42"
    sleep 0.5  # for a window manager or Wine to do what it would
    [ "$(xdotool getwindowfocus)" = "$holder" ] || fail "the notification took the focus"
    xdotool type --delay 30 abc
    wait_for 5 grep -qx c "$work/holder.log" || fail "the keys did not reach the other window"
    [ "$(grep -cx '[abc]' "$work/holder.log")" = 3 ] || fail "keys lost: $(cat "$work/holder.log")"
    finish 4700
    [ "$(xdotool getwindowfocus)" = "$holder" ] || fail "the focus moved during the slide"
    ;;
  relayed-*)
    # Over a path that loses or holds back packets (fixtures/ntp_relay.py on 127.0.0.2 in front of
    # chronyd): relayed-PROTOCOL-PATH, PROTOCOL ntp or nts, PATH drop-request, drop-reply, slow
    # (1.3 s each way) or drop-all. A time in each but the last, which ends in the error box.
    relayed=${case_name#relayed-}
    protocol=${relayed%%-*} path=${relayed#*-}
    # chronyd on 127.0.0.1 alone, so that the relay has 127.0.0.2.
    echo "bindaddress 127.0.0.1" >"$work/chrony-relayed.conf"
    host=ntp://127.0.0.2
    if [ "$protocol" = nts ]; then
      certificate_for_localhost
      printf '%s\n' "ntsserverkey $work/localhost.key" "ntsservercert $work/localhost.pem" \
        "ntsdumpdir $work" "ntsntpserver 127.0.0.2" >>"$work/chrony-relayed.conf"
      host=nts://localhost
    fi
    serve_chrony "$work/chrony-relayed.conf"
    mode=$path
    [ "$path" != slow ] || mode=delay:1300
    "$fixtures/ntp_relay.py" "$mode" 127.0.0.2 123 127.0.0.1 >"$work/path.log" 2>&1 &
    started $!
    wait_for 10 grep -q listening "$work/path.log" || fail "the relay did not listen"
    start
    if [ "$path" = drop-all ]; then
      box=$(wait_for_output 30 other_windows) || fail "no error box"
      shoot "error-box-$case_name" "$box"
      [ "$(grep -c '^request' "$work/path.log")" = 3 ] || fail "not asked three times"
      xdotool windowfocus --sync "$box"
      xdotool key Return
      wait_for_output 30 visible_windows 169x42 >/dev/null || fail "no waiting window after the box"
      began=$(now_ms)
      xdotool mousemove 939 21 click 1  # the middle line
      finish 1700
    else
      shoot_the_notification
      finish 4700
      if prints_lines; then
        grep -q '^[a-z+]' "$work/stdout" && ! grep -q "Connection Error!" "$work/stdout" ||
          fail "printed '$(cat "$work/stdout")'"
      else
        [[ "$name" == "old: "*", new: "* ]] || fail "the window's name is '$name'"
      fi
    fi
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
