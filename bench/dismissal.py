#!/usr/bin/python3
"""The slide's cost, chronavo's beside the plain Qt way's, per tick of its 170: the CPU of the
program, its system calls, and the X requests it sends and the round trips it waits for, under the
X server alone and under a window manager (openbox). Each pair of slides runs side by side in one
run, alternating which goes first; the figures are the medians, and the CPU's is also a ratio.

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
KINDS = ("chronavo", "plain")
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "..", "tests", "fixtures", "x_recorder.py")


def slide(bench, kind, observe=None):
    """One slide in a process of its own: its CPU in seconds, and what observe(pid, window) saw."""
    child = subprocess.Popen([bench, kind], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
    window = int(child.stdout.readline().split()[1])
    finish = observe(child.pid, window) if observe else None
    child.stdin.write("go\n")
    child.stdin.flush()
    cpu = float(child.stdout.readline().split()[1])
    child.wait()
    return cpu, finish() if finish else None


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


def measure(bench, setting):
    cpu = {kind: [] for kind in KINDS}
    for round_ in range(ROUNDS):
        for kind in (KINDS if round_ % 2 == 0 else KINDS[::-1]):
            cpu[kind].append(slide(bench, kind)[0])
    calls = {kind: [slide(bench, kind, system_calls)[1] for _ in range(COUNTED)] for kind in KINDS}
    protocol = {kind: [slide(bench, kind, x_protocol)[1] for _ in range(COUNTED)] for kind in KINDS}

    def per_tick(values):
        return statistics.median(values) / TICKS

    ours, plain = (statistics.median(cpu[kind]) for kind in KINDS)
    target = "0.30" if setting == "Xvfb" else "0.60"
    print(f"under {setting}, per tick of the slide (medians: CPU of {ROUNDS} slides each, the "
          f"rest of {COUNTED}), chronavo | plain Qt:")
    print(f"  CPU: {1000 * ours / TICKS:.3f} ms | {1000 * plain / TICKS:.3f} ms; "
          f"ratio {ours / plain:.2f} (target at most {target})")
    print(f"  system calls: {per_tick(calls['chronavo']):.1f} | {per_tick(calls['plain']):.1f}")
    print(f"  X requests: {per_tick([r for r, _ in protocol['chronavo']]):.2f} | "
          f"{per_tick([r for r, _ in protocol['plain']]):.2f}")
    print(f"  X round trips: {per_tick([t for _, t in protocol['chronavo']]):.2f} | "
          f"{per_tick([t for _, t in protocol['plain']]):.2f}")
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
    bench = os.path.join(sys.argv[1], "bench", "bench_dismissal")
    measure(bench, "Xvfb")
    with tempfile.TemporaryDirectory() as home:
        manager = start_openbox(home)
        try:
            measure(bench, "openbox")
        finally:
            manager.terminate()
            manager.wait()


if __name__ == "__main__":
    main()
