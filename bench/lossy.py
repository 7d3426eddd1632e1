#!/usr/bin/python3
"""One server's single address over a path that loses packets: chronavo --query beside chronyd's
one-shot (chronyd -Q ... maxsamples 1), over NTP and over NTS, through the tests' relay
(tests/fixtures/ntp_relay.py) on 127.0.0.2 in front of chronyd on 127.0.0.1, which loses each
datagram either way with a given chance. For each path: the runs without a time, and the wall
time's median and maximum, the two programs in turns.

    lossy.py BUILD_DIR [RUNS]

Run by bench/run, in tests/sandbox (port 123 and 4460 free), with NTS_DIR holding localhost.key
and localhost.pem, a certificate that the sandbox's store trusts. Targets: at 5% loss each way at
most 1 run in 100 without a time, at 20% at most 6; a clean path as fast as before.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RELAY = os.path.join(HERE, "..", "tests", "fixtures", "ntp_relay.py")
CHRONYD = os.path.join(HERE, "..", "build", "reference", "chrony", "usr", "sbin", "chronyd")
TARGETS = {0: 0, 5: 1, 20: 6}


def timed(command):
    """(whether it gave a time, wall seconds)"""
    began = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0, time.monotonic() - began


def main():
    build, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 100
    program = os.path.join(build, "chronavo")
    nts = os.environ["NTS_DIR"]
    with tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "chrony.conf")
        with open(config, "w") as out:
            out.write(f"local stratum 10\nallow 127.0.0.1\nbindaddress 127.0.0.1\ncmdport 0\n"
                      f"pidfile {work}/chronyd.pid\nntsserverkey {nts}/localhost.key\n"
                      f"ntsservercert {nts}/localhost.pem\nntsdumpdir {work}\n"
                      f"ntsntpserver 127.0.0.2\nntsratelimit interval -10 burst 16\n")
        server = subprocess.Popen([CHRONYD, "-x", "-d", "-u", "root", "-f", config],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)  # listening
        try:
            for protocol in ("ntp", "nts"):
                ours = [program, "--query",
                        "ntp://127.0.0.2" if protocol == "ntp" else "nts://localhost"]
                theirs = [CHRONYD, "-Q", "-u", "root", "-f", "/dev/null", "-t", "20",
                          "server 127.0.0.2 iburst maxsamples 1" if protocol == "ntp"
                          else "server localhost iburst nts maxsamples 1"]
                for loss in TARGETS:
                    log = os.path.join(work, f"relay-{protocol}-{loss}.log")
                    with open(log, "w") as said:
                        relay = subprocess.Popen([RELAY, f"loss:{loss}", "127.0.0.2", "123",
                                                  "127.0.0.1"], stdout=said)
                    while "listening" not in open(log).read():
                        time.sleep(0.05)
                    results = {"chronavo": [], "chronyd -Q": []}
                    for _ in range(runs):
                        results["chronavo"].append(timed(ours))
                        results["chronyd -Q"].append(timed(theirs))
                    relay.terminate()
                    relay.wait()
                    print(f"{protocol.upper()}, {loss}% lost each way, {runs} runs each:")
                    for name, figures in results.items():
                        missed = sum(1 for gave, _ in figures if not gave)
                        walls = [wall for _, wall in figures]
                        target = f" (target at most {TARGETS[loss]})" if name == "chronavo" else ""
                        print(f"  {name}: {missed} without a time{target}; wall median "
                              f"{statistics.median(walls) * 1000:.0f} ms, max "
                              f"{max(walls) * 1000:.0f} ms")
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
