#!/usr/bin/env python3
"""What the program costs while nobody uses it, beside the browser's app window.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/idle/idle_bench.py [--seconds 120] [--settle 5] [--rounds 1]
      [--no-chromium] [--chromium PATH]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt). Under Xvfb with openbox and a private session
bus, each program is started afresh in two states, and then left alone for
--seconds:
  page        the app's start page loaded (its load event reported), then
              --settle seconds
  error view  the app's server dead from the start (every connection closed
              as soon as it is accepted): the program's error view, the
              browser's error page, each retrying as it does; --settle
              seconds after the spawn plus the page's settle
Over the whole process tree (the program and every descendant: the web and
network processes, the sandbox helpers), it reads before and after the
quiet time the CPU time of every process (utime + stime, /proc/PID/stat) and
the voluntary context switches of every thread (/proc/PID/task/TID/status):
a thread that sleeps and is woken switches once, so they count wake-ups.
The programs alternate (program, browser, program, browser) in one session.
Prints, per state, CPU ms and wake-ups per minute of each, the median over
the rounds, and the program's figures over the browser's. A measurement,
not a test: it exits 0 unless a run cannot be made.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "startup"))

from bench_support import program_and_certificate, run_on_desktop  # noqa: E402
from desktop_session import (APP_BASE, HarnessError, SessionBus, children_of,  # noqa: E402
                             isolate_network, scaled, spawn, stop_process)
from program import START_TIMEOUT, Program  # noqa: E402
from startup_bench import CHROMIUM, chromium_argv, spki_hash  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    """utime + stime of one process, its ended threads included; None once gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    # Fields 14 and 15 of proc(5), counted after the command's parenthesis.
    return int(fields[11]) + int(fields[12])


def thread_switches(pid):
    """{tid: voluntary context switches} of one process's live threads."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid), encoding="ascii") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        out[(pid, int(tid))] = int(line.split()[1])
                        break
        except (OSError, ValueError):
            continue
    return out


def process_name(pid):
    """The kernel's name of the process: a browser rewrites its command
    line, not this."""
    try:
        with open("/proc/%d/comm" % pid, encoding="utf-8", errors="replace") as f:
            return f.read().strip() or "?"
    except OSError:
        return "?"


def snapshot(root):
    cpu, switches = {}, {}
    for pid in [root] + children_of(root):
        ticks = cpu_ticks(pid)
        if ticks is not None:
            cpu[pid] = ticks
            switches.update(thread_switches(pid))
    return cpu, switches


def difference(before, after):
    """(CPU ms, wake-ups) between two snapshots. A process or thread that
    came meanwhile counts from zero; one that went counts nothing, which
    the runs say."""
    cpu_before, switches_before = before
    cpu_after, switches_after = after
    ticks = {pid: t - cpu_before.get(pid, 0) for pid, t in cpu_after.items()}
    wakeups = {}
    for (pid, tid), n in switches_after.items():
        wakeups[pid] = wakeups.get(pid, 0) + n - switches_before.get((pid, tid), 0)
    return ({pid: t * 1000.0 / TICKS for pid, t in ticks.items()}, wakeups)


class Runner:
    def __init__(self, desktop, args):
        self.desktop = desktop
        self.server = desktop.server
        self.args = args

    def wait_load(self, proc):
        deadline = time.monotonic() + scaled(START_TIMEOUT)
        while time.monotonic() < deadline:
            if any(e["kind"] == "load" and not e.get("in_frame") and e["href"] == APP_BASE
                   for e in self.server.events()):
                return
            if proc.poll() is not None:
                raise HarnessError("exited with %s before the page loaded" % proc.returncode)
            time.sleep(0.05)
        raise HarnessError("the page did not load within %.0f s" % START_TIMEOUT)

    def run(self, argv_of, binary, state):
        self.server.reset()
        self.server.outage("close" if state == "error view" else None)
        workdir = tempfile.mkdtemp(prefix="idle-", dir=self.desktop.tmp)
        bus = SessionBus(workdir).start()
        proc = None
        try:
            env = Program(binary, workdir, display=self.desktop.display, bus_address=bus.address).env
            proc = spawn(argv_of(workdir), env=env, new_session=True, cwd=workdir)
            if state == "page":
                self.wait_load(proc)
            time.sleep(self.args.settle)
            if proc.poll() is not None:
                raise HarnessError("exited with %s before the quiet time" % proc.returncode)
            before = snapshot(proc.pid)
            time.sleep(self.args.seconds)
            after = snapshot(proc.pid)
            cpu_ms, wakeups = difference(before, after)
            gone = len(set(before[1]) - set(after[1]))
            per_minute = 60.0 / self.args.seconds
            # Which process it was, by its program's name.
            each = {}
            for pid in cpu_ms:
                name = process_name(pid)
                ms, n = each.get(name, (0.0, 0))
                each[name] = (ms + cpu_ms[pid] * per_minute, n + wakeups.get(pid, 0) * per_minute)
            return {"cpu_ms": sum(cpu_ms.values()) * per_minute, "wakeups": sum(wakeups.values()) * per_minute,
                    "threads_gone": gone, "processes": len(after[0]), "each": each}
        finally:
            stop_process(proc)
            self.server.outage(None)
            bus.stop()
            shutil.rmtree(workdir, ignore_errors=True)


def main(argv=None):
    p = argparse.ArgumentParser(description="CPU and wake-ups of the idle program.")
    p.add_argument("--seconds", type=float, default=120.0, help="quiet time of each run (120)")
    p.add_argument("--settle", type=float, default=5.0, help="seconds before the quiet time (5)")
    p.add_argument("--rounds", type=int, default=1, help="runs of each program in each state (1)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    p.add_argument("--chromium", default=shutil.which("chromium"),
                   help="Chromium to compare with (default: chromium on PATH)")
    p.add_argument("--no-chromium", action="store_true", help="measure the program only")
    args = p.parse_args(argv)
    if args.seconds <= 0 or args.rounds < 1:
        p.error("--seconds must be above 0 and --rounds at least 1")
    binary, cert = program_and_certificate(p, args)
    chromium = None if args.no_chromium else args.chromium
    isolate_network()
    return run_on_desktop("idle_bench", lambda desktop, on_exit: measure(desktop, binary, cert, chromium, args))


def measure(desktop, binary, cert, chromium, args):
    runner = Runner(desktop, args)
    contenders = [("velvinor", binary, lambda workdir: [binary])]
    if chromium:
        spki = spki_hash(cert)
        contenders.append((CHROMIUM, chromium, lambda workdir: chromium_argv(chromium, workdir, spki)))
    else:
        print("chromium not found on PATH: measuring the program alone", file=sys.stderr)
    states = ("page", "error view")
    results = {(name, state): [] for name, _, _ in contenders for state in states}
    for round_number in range(1, args.rounds + 1):
        for state in states:
            for name, program, argv_of in contenders:
                r = runner.run(argv_of, program, state)
                print("round %d  %-10s  %-15s CPU %7.0f ms/min  wake-ups %7.0f /min  (%d processes%s)" % (
                    round_number, state, name, r["cpu_ms"], r["wakeups"], r["processes"],
                    ", %d threads ended meanwhile" % r["threads_gone"] if r["threads_gone"] else ""),
                    file=sys.stderr)
                print("         " + ", ".join("%s %.0f ms %.0f wake-ups" % (n, ms, w)
                                           for n, (ms, w) in sorted(r["each"].items(), key=lambda x: -x[1][0])),
                      file=sys.stderr)
                results[(name, state)].append(r)
    print()
    print("per minute over %.0f s, median over %d rounds" % (args.seconds, args.rounds))
    for state in states:
        for name, _, _ in contenders:
            rs = results[(name, state)]
            print("  %-10s  %-15s CPU %7.0f ms  wake-ups %7.0f" % (
                state, name, statistics.median(r["cpu_ms"] for r in rs),
                statistics.median(r["wakeups"] for r in rs)))
    if chromium:
        for state in states:
            ours, theirs = results[("velvinor", state)], results[(CHROMIUM, state)]
            for key, label in (("cpu_ms", "CPU"), ("wakeups", "wake-ups")):
                mine = statistics.median(r[key] for r in ours)
                other = statistics.median(r[key] for r in theirs)
                print("%s, %s: velvinor %.2fx %s" % (state, label, mine / max(other, 1e-9), CHROMIUM))


if __name__ == "__main__":
    sys.exit(main())
