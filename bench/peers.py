#!/usr/bin/python3
"""Whole runs of chronavo beside its peers, on loopback: the Time protocol's one-shot client
(rdate) and NTP's strictest one (chronyd -Q), both unpacked by the set-up, never installed. Each
pair runs in turns, ROUNDS times, each run counted by measured_run: the CPU (user and system),
the peak memory and the wall time of each finished process. Prints each figure's min | median | max and
the ratio of the medians.

    peers.py BUILD_DIR

Run by bench/run, in tests/sandbox (port 37 and 123 free). Every run that could set the clock
sets the clock shim's. Where NTS_DIR is set in the environment, it holds localhost.key and
localhost.pem, a certificate that the sandbox's store trusts (the system's whole store, and the
run's own authority in it): chronyd serves NTS with it too, and --query over NTS is compared with
chronyd -Q over NTS.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 21
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
REFERENCE = os.path.join(ROOT, "build", "reference")


def run(command, env, measure):
    """One run, counted by measured_run (a small process, which is the floor of the peak):
    (cpu seconds, peak KiB, wall seconds)."""
    said = subprocess.run([measure] + command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          env=env, text=True)
    if said.returncode != 0:
        sys.exit(f"peers.py: {' '.join(command)} failed")
    cpu, peak, wall = said.stdout.split()[-3:]
    return int(cpu) / 1e6, int(peak), int(wall) / 1e6


def spread(values, unit, scale):
    ordered = sorted(values)
    return (f"{ordered[0] * scale:.3f} | {statistics.median(ordered) * scale:.3f} | "
            f"{ordered[-1] * scale:.3f} {unit}")


def compare(title, ours, theirs, name, measure, targets=None, env=None, rounds=ROUNDS):
    """ours and theirs in turns; targets: the most ours may be of theirs, by figure."""
    figures = {"ours": [], "theirs": []}
    for _ in range(rounds):
        figures["ours"].append(run(ours, env, measure))
        figures["theirs"].append(run(theirs, env, measure))
    print(f"{title}, {rounds} runs each, min | median | max:")
    for index, (figure, unit, scale) in enumerate(
            (("CPU", "ms", 1000), ("peak memory", "MiB", 1 / 1024), ("wall", "ms", 1000))):
        mine = [f[index] for f in figures["ours"]]
        other = [f[index] for f in figures["theirs"]]
        ratio = statistics.median(mine) / statistics.median(other)
        target = (targets or {}).get(figure)
        said = f" (target at most {target})" if target else ""
        print(f"  {figure}: chronavo {spread(mine, unit, scale)}; {name} "
              f"{spread(other, unit, scale)}; ratio of the medians {ratio:.2f}{said}")


def main():
    build = sys.argv[1]
    program = os.path.join(build, "chronavo")
    measure = os.path.join(build, "bench", "measured_run")
    rdate = os.path.join(REFERENCE, "rdate", "usr", "sbin", "rdate")
    chronyd = os.path.join(REFERENCE, "chrony", "usr", "sbin", "chronyd")
    for peer in (rdate, chronyd):
        if not os.access(peer, os.X_OK):
            sys.exit(f"peers.py: no {peer}: scripts/setup unpacks it")
    nts = os.environ.get("NTS_DIR")
    with tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "chrony.conf")
        with open(config, "w") as out:
            out.write(f"local stratum 10\nallow 127.0.0.1\ncmdport 0\npidfile {work}/chronyd.pid\n")
            if nts:
                out.write(f"ntsserverkey {nts}/localhost.key\nntsservercert {nts}/localhost.pem\n"
                          f"ntsdumpdir {work}\n")
        servers = [
            subprocess.Popen([os.path.join(build, "tests", "time_server"), "--port", "37",
                              "send:E99EB6C5", "close"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
            subprocess.Popen([chronyd, "-x", "-d", "-u", "root", "-f", config],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
        ]
        try:
            time.sleep(1)  # both listening
            compare("--query over the Time protocol", [program, "--query", "127.0.0.1"],
                    [rdate, "-p", "127.0.0.1"], "rdate -p", measure,
                    {"CPU": 1.05, "peak memory": 1.10})
            one_shot = [chronyd, "-Q", "-u", "root", "-f", "/dev/null", "-t", "3",
                        "server 127.0.0.1 iburst maxsamples 1"]
            compare("--query over NTP", [program, "--query", "ntp://127.0.0.1"], one_shot,
                    "chronyd -Q", measure, {"CPU": 0.5})
            # The set goes to the clock shim's virtual clock, never the machine's; the shim from a
            # folder without blanks, at which LD_PRELOAD would split its path.
            shim = shutil.copy(os.path.join(build, "tests", "clock_shim.so"), work)
            shimmed = dict(os.environ, LD_PRELOAD=shim, CHRONAVO_SHIM_NOW=str(int(time.time()) - 3))
            compare("--no-window over NTP", [program, "--no-window", "ntp://127.0.0.1"],
                    one_shot, "chronyd -Q", measure, env=shimmed)
            if nts:
                # chronyd's one-shot over NTS takes several exchanges, seconds each: fewer rounds.
                compare("--query over NTS", [program, "--query", "nts://localhost"],
                        [chronyd, "-Q", "-u", "root", "-f", "/dev/null", "-t", "20",
                         "server localhost iburst nts maxsamples 1"], "chronyd -Q with nts",
                        measure, {"CPU": 0.50, "peak memory": 0.80}, rounds=5)
        finally:
            for server in servers:
                server.terminate()
                server.wait()


if __name__ == "__main__":
    main()
