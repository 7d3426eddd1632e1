#!/usr/bin/python3
"""The slide's cost per tick of its 170: chronavo's beside the plain Qt way's and beside the floor
(the same window slid in bare Xlib and Xft, bench_floor_slide), and the slide with the process's
end after it. The CPU of the program, its system
calls, and the X requests it sends and the round trips it waits for, under the X server alone and
under a window manager (openbox). Each round slides all three, one after the other, in an order
that turns from round to round; the CPU's ratios are taken within a round and given with their
spread over the rounds (min, median, max).

    dismissal.py BUILD_DIR

Run by bench/run, in tests/sandbox, on its own display (DISPLAY).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = 170
ROUNDS = 12  # slides of each kind for the CPU
COUNTED = 3  # slides of each kind for the system calls and for the X protocol
KINDS = ("chronavo", "plain", "floor")
NAMES = {"chronavo": "chronavo", "plain": "plain Qt", "floor": "floor"}
# The most that chronavo's slide may cost, as a share of the others'.
TARGETS = {("Xvfb", "plain"): 0.25, ("openbox", "plain"): 0.30, ("Xvfb", "floor"): 1.2,
           ("openbox", "floor"): 1.3}
# The same for the slide with the process's end after it.
ENDED_TARGETS = {"Xvfb": 1.3}
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "..", "tests", "fixtures", "x_recorder.py")


# No session bus, and none started: where the variable is unset, libdbus starts one for the
# display (dbus-launch), whose CPU a slide's process would count as its own children's.
ENVIRONMENT = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/session-bus")


def slide(command, observe=None):
    """One slide in a process of its own: its CPU in seconds, the CPU from the slide's start to
    the process's end (its children's, none, included), and what observe(pid, window) saw."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                             env=ENVIRONMENT)
    window = int(child.stdout.readline().split()[1])
    finish = observe(child.pid, window) if observe else None
    child.stdin.write("go\n")
    child.stdin.flush()
    said = child.stdout.readline().split()
    cpu, before = float(said[1]), float(said[5])
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    return cpu, usage.ru_utime + usage.ru_stime - before, finish() if finish else None


def system_calls(pid, _window):
    """strace on every thread of the program, from now to its end: the calls it made."""
    summary = tempfile.NamedTemporaryFile(delete=False)
    tracer = subprocess.Popen(["strace", "-f", "-c", "-o", summary.name, "-p", str(pid)],
                              stderr=subprocess.PIPE, text=True)
    tracer.stderr.readline()  # "Process PID attached": it traces from here
    time.sleep(0.1)  # and every thread is attached

    def finish():
        tracer.wait()
        with open(summary.name) as lines:
            total = [line for line in lines if line.rstrip().endswith(" total")]
        os.unlink(summary.name)
        return int(total[0].split()[3])
    return finish


def x_protocol(_pid, window):
    """The X recorder on the program's connection: its requests and the replies it waited for."""
    recorder = subprocess.Popen([RECORDER, str(window)], stdout=subprocess.PIPE, text=True)
    recorder.stdout.readline()  # "recording"

    def finish():
        lines = recorder.stdout.read().splitlines()
        recorder.wait()
        return (sum(line.startswith("request ") for line in lines),
                sum(line == "reply" for line in lines))
    return finish


def spread(values):
    return f"{min(values):.2f} | {statistics.median(values):.2f} | {max(values):.2f}"


def measure(commands, setting):
    cpu = {kind: [] for kind in KINDS}
    ended = {kind: [] for kind in KINDS}
    for round_ in range(ROUNDS):
        turn = round_ % len(KINDS)
        for kind in KINDS[turn:] + KINDS[:turn]:
            alone, with_end, _ = slide(commands[kind])
            cpu[kind].append(alone)
            ended[kind].append(with_end)
    calls = {kind: [slide(commands[kind], system_calls)[2] for _ in range(COUNTED)]
             for kind in KINDS}
    protocol = {kind: [slide(commands[kind], x_protocol)[2] for _ in range(COUNTED)]
                for kind in KINDS}

    def per_tick(values):
        return " | ".join(f"{statistics.median(values[kind]) / TICKS:.2f}" for kind in KINDS)

    print(f"under {setting}, per tick of the slide, {' | '.join(NAMES[k] for k in KINDS)} "
          f"(medians: CPU of {ROUNDS} slides each, the rest of {COUNTED}):")
    print("  CPU: " + " | ".join(f"{1000 * statistics.median(cpu[kind]) / TICKS:.3f} ms"
                                 for kind in KINDS))
    print(f"  system calls: {per_tick(calls)}")
    print(f"  X requests: {per_tick({k: [r for r, _ in protocol[k]] for k in KINDS})}")
    print(f"  X round trips: {per_tick({k: [t for _, t in protocol[k]] for k in KINDS})}")
    for peer in ("plain", "floor"):
        ratios = [ours / theirs for ours, theirs in zip(cpu["chronavo"], cpu[peer])]
        print(f"  CPU, chronavo against {NAMES[peer]}, min | median | max of the rounds: "
              f"{spread(ratios)} (target at most {TARGETS[(setting, peer)]:.2f})")
    print("  CPU from the slide's start to the process's end: " +
          " | ".join(f"{1000 * statistics.median(ended[kind]):.2f} ms" for kind in KINDS))
    ratios = [ours / theirs for ours, theirs in zip(ended["chronavo"], ended["floor"])]
    target = ENDED_TARGETS.get(setting)
    said = f" (target at most {target:.2f})" if target else ""
    print(f"  the same, chronavo against the floor, min | median | max of the rounds: "
          f"{spread(ratios)}{said}")
    sys.stdout.flush()


def start_openbox(home):
    """openbox on the display, with a home of its own; returns once it manages the screen."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, HOME=home),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True)
        if "window id" in check.stdout:
            return manager
        time.sleep(0.05)
    manager.kill()
    raise SystemExit("dismissal.py: openbox did not start")


def main():
    benches = os.path.join(sys.argv[1], "bench")
    dismissal = os.path.join(benches, "bench_dismissal")
    commands = {"chronavo": [dismissal, "chronavo"], "plain": [dismissal, "plain"],
                "floor": [os.path.join(benches, "bench_floor_slide")]}
    measure(commands, "Xvfb")
    with tempfile.TemporaryDirectory() as home:
        manager = start_openbox(home)
        try:
            measure(commands, "openbox")
        finally:
            manager.terminate()
            manager.wait()


if __name__ == "__main__":
    main()
