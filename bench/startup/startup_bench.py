#!/usr/bin/env python3
"""Start-up time and memory of the program, beside Chromium's app mode.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/startup/startup_bench.py [--runs 10] [--warmup 1] [--settle 2]
      [--no-chromium] [--chromium PATH] [--baseline OTHER_BUILD/velvinor]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt: base address https://127.0.0.1:18443/, the dev
certificate pinned); the ports follow the same VELVINOR_E2E_* variables.

Each run starts the program afresh (new session bus, new HOME and XDG folders)
under Xvfb with openbox and measures:
  start-up   from the wall clock just before spawning to the Date.now() that
             the start page reports from its load event
  first request  from the same spawn to the fixture server's clock when the
             app origin's first request arrived (where the start-up goes)
  RSS, PSS   summed over the program and every descendant (the WebKit web and
             network processes, the sandbox helpers), from
             /proc/PID/smaps_rollup, --settle seconds after that load. PSS
             splits each shared page among all processes that map it, so
             any other WebKit program running on the machine lowers it; the
             runs say when there was one.
When chromium is on PATH, `chromium --app=<the same address>` is measured the
same way in the same session, runs interleaved, with a fresh profile and the
dev certificate's key accepted by its hash for this run only.

With --baseline, a second build of the program joins the same interleaved
runs, which shows what a change did on a machine whose speed wanders.

Prints the median and the spread (min-max) of each figure, and each
program's medians over Chromium's. This is a
measurement, not a test: it asserts nothing and always exits 0 unless a run
cannot be made.
"""

import argparse
import base64
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from bench_support import program_and_certificate, run_on_desktop  # noqa: E402
from desktop_session import (APP_BASE, APP_PORT, HarnessError, SessionBus,  # noqa: E402
                             children_of, isolate_network, scaled, spawn, stop_process)
from program import START_TIMEOUT, Program  # noqa: E402


def smaps_rollup(pid):
    """(rss_kb, pss_kb) of one process, or None once it is gone."""
    rss = pss = None
    try:
        with open("/proc/%d/smaps_rollup" % pid, encoding="ascii") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except (OSError, ValueError):
        return None
    if rss is None or pss is None:
        return None
    return rss, pss


def tree_memory(pid):
    """RSS and PSS in kB summed over pid and all its descendants, and the
    number of processes counted."""
    total_rss = total_pss = count = 0
    for p in [pid] + children_of(pid):
        usage = smaps_rollup(p)
        if usage is None:
            continue
        total_rss += usage[0]
        total_pss += usage[1]
        count += 1
    return total_rss, total_pss, count


def others_mapping_webkit(tree):
    """How many processes outside `tree` map the WebKit library. The pages a
    process shares count in its PSS divided among every process that maps
    them, so another WebKit program on the machine, or the helpers of one,
    lower the tree's PSS; a second copy of the program running beside it
    took the figure from 225 to 163 MiB at the same RSS."""
    count = 0
    inside = set(tree)
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in inside:
            continue
        try:
            with open("/proc/%s/maps" % entry, encoding="utf-8", errors="replace") as f:
                if any("libwebkitgtk-" in line for line in f):
                    count += 1
        except OSError:
            continue
    return count


def spki_hash(cert_path):
    """base64 SHA-256 of the certificate's SubjectPublicKeyInfo, the form
    Chromium's --ignore-certificate-errors-spki-list takes."""
    pubkey = subprocess.run(["openssl", "x509", "-in", cert_path, "-pubkey", "-noout"],
                            check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=pubkey,
                         check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class Runner:
    def __init__(self, desktop, args):
        self.desktop = desktop
        self.server = desktop.server
        self.args = args

    def wait_load(self, proc, since, timeout):
        deadline = time.monotonic() + scaled(timeout)
        while time.monotonic() < deadline:
            for e in self.server.events(since):
                if e["kind"] == "load" and not e.get("in_frame") and \
                        e["href"] == APP_BASE:
                    return e
            if proc.poll() is not None:
                raise HarnessError("exited with %s before the page loaded"
                                   % proc.returncode)
            time.sleep(0.01)
        raise HarnessError("the page did not load within %.0f s" % timeout)

    def measure(self, argv, env, workdir):
        self.server.reset()
        since = 0
        with open(os.path.join(workdir, "stderr"), "wb") as err:
            spawned = time.time()
            proc = spawn(argv, env=env, stderr=err, stdout=subprocess.DEVNULL,
                         new_session=True, cwd=workdir)
        try:
            load = self.wait_load(proc, since, START_TIMEOUT)
            startup_ms = load["now"] - spawned * 1000.0
            first = min((r["server_ms"] for r in self.server.requests()
                         if r["port"] == APP_PORT), default=None)
            request_ms = None if first is None else first - spawned * 1000.0
            time.sleep(self.args.settle)
            rss, pss, count = tree_memory(proc.pid)
            others = others_mapping_webkit([proc.pid] + children_of(proc.pid))
        finally:
            stop_process(proc)
        with open(os.path.join(workdir, "stderr"), "rb") as err:
            said = err.read()
        return {"startup_ms": startup_ms, "request_ms": request_ms, "rss_kb": rss, "pss_kb": pss, "processes": count,
                "others": others, "stderr": said}

    def run_program(self, binary):
        workdir = tempfile.mkdtemp(prefix="bench-", dir=self.desktop.tmp)
        bus = SessionBus(workdir).start()
        try:
            program = Program(binary, workdir, display=self.desktop.display,
                              bus_address=bus.address)
            return self.measure([binary], program.env, workdir)
        finally:
            bus.stop()
            shutil.rmtree(workdir, ignore_errors=True)

    def run_chromium(self, chromium, spki):
        workdir = tempfile.mkdtemp(prefix="bench-chromium-", dir=self.desktop.tmp)
        bus = SessionBus(workdir).start()
        try:
            env = Program(chromium, workdir, display=self.desktop.display,
                          bus_address=bus.address).env
            argv = [chromium, "--app=" + APP_BASE,
                    "--user-data-dir=" + os.path.join(workdir, "profile"),
                    # Accepts the loopback fixture's own certificate, by its
                    # key, and nothing else.
                    "--ignore-certificate-errors-spki-list=" + spki,
                    "--no-first-run", "--no-default-browser-check",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--disable-gpu", "--password-store=basic",
                    "--window-size=1200,800"]
            # Chromium refuses to start as root with its sandbox on.
            if hasattr(os, "geteuid") and os.geteuid() == 0:
                argv.append("--no-sandbox")
            return self.measure(argv, env, workdir)
        finally:
            bus.stop()
            shutil.rmtree(workdir, ignore_errors=True)


CHROMIUM = "chromium --app"


def summary(values, scale=1.0, digits=0):
    values = [v / scale for v in values]
    fmt = "%%.%df" % digits
    return "%s [%s-%s]" % (fmt % statistics.median(values), fmt % min(values), fmt % max(values))


def print_table(results, runs):
    names = list(results)
    rows = [
        ("start-up to load, ms", lambda r: summary([x["startup_ms"] for x in r])),
        ("to the first request, ms", lambda r: summary([x["request_ms"] for x in r])),
        ("RSS of the tree, MiB", lambda r: summary([x["rss_kb"] for x in r], 1024.0)),
        ("PSS of the tree, MiB", lambda r: summary([x["pss_kb"] for x in r], 1024.0)),
        ("processes", lambda r: summary([x["processes"] for x in r])),
    ]
    width = max(len(r[0]) for r in rows) + 2
    col = 28
    print()
    print("median [min-max] over %d runs" % runs)
    print("".ljust(width) + "".join(n.ljust(col) for n in names))
    for label, cell in rows:
        print(label.ljust(width) + "".join(cell(results[n]).ljust(col) for n in names))
    shared = sum(1 for n in names for r in results[n] if r["others"])
    if shared:
        print()
        print("In %d of the measurements other processes on the machine mapped the WebKit library, which "
              "lowers PSS: compare the PSS of an otherwise quiet machine only." % shared)
    if CHROMIUM in results:
        # The ratio of the medians, each figure of the program over the same
        # figure of the browser measured in the same runs.
        print()
        for key, label in (("startup_ms", "start-up"), ("rss_kb", "RSS"), ("pss_kb", "PSS")):
            theirs = statistics.median(x[key] for x in results[CHROMIUM])
            for name in names:
                if name != CHROMIUM:
                    ours = statistics.median(x[key] for x in results[name])
                    print("%s: %s %.2fx %s" % (label, name, ours / theirs, CHROMIUM))


def main(argv=None):
    p = argparse.ArgumentParser(description="Start-up time and memory of the program.")
    p.add_argument("--runs", type=int, default=10, help="measured runs of each (10)")
    p.add_argument("--warmup", type=int, default=1,
                   help="runs of each made first and not counted (1)")
    p.add_argument("--settle", type=float, default=2.0,
                   help="seconds between the load and the memory reading (2)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    p.add_argument("--baseline", metavar="PATH",
                   help="another build of the program, measured in the same runs, so that "
                        "a change is seen against the build without it")
    p.add_argument("--chromium", default=shutil.which("chromium"),
                   help="Chromium to compare with (default: chromium on PATH)")
    p.add_argument("--no-chromium", action="store_true", help="measure the program only")
    args = p.parse_args(argv)
    if args.runs < 1:
        p.error("--runs must be at least 1")
    binary, cert = program_and_certificate(p, args)
    chromium = None if args.no_chromium else args.chromium
    # A network of its own, as for the tests: no other run's server on the
    # ports, and none of this run's load on another's.
    isolate_network()
    return run_on_desktop("startup_bench",
                          lambda desktop, on_exit: measure(desktop, binary, cert, chromium, args))


def measure(desktop, binary, cert, chromium, args):
    runner = Runner(desktop, args)
    contenders = [("velvinor", lambda: runner.run_program(binary))]
    if args.baseline:
        baseline = os.path.abspath(args.baseline)
        contenders.append(("baseline", lambda: runner.run_program(baseline)))
    if chromium:
        spki = spki_hash(cert)
        contenders.append((CHROMIUM, lambda: runner.run_chromium(chromium, spki)))
    else:
        print("chromium not found on PATH: measuring the program alone", file=sys.stderr)
    results = {name: [] for name, _ in contenders}
    for i in range(args.warmup + args.runs):
        counted = i >= args.warmup
        # Interleaved, so that a slow spell of the machine hits both.
        for name, run_one in contenders:
            r = run_one()
            tag = "run %d" % (i - args.warmup + 1) if counted else "warm-up"
            print("%-8s %-15s %7.0f ms  (request at %4.0f ms)  RSS %6.0f MiB  PSS %6.0f MiB  %d processes%s" % (
                tag, name, r["startup_ms"], r["request_ms"], r["rss_kb"] / 1024.0, r["pss_kb"] / 1024.0,
                r["processes"], "  (%d other WebKit processes running)" % r["others"] if r["others"] else ""),
                file=sys.stderr)
            if name != CHROMIUM and r["stderr"]:
                # Anything the program says while starting is worth seeing.
                print("         its standard error: %s" % r["stderr"].decode(errors="replace").strip(),
                      file=sys.stderr)
            if counted:
                results[name].append(r)
    print_table(results, args.runs)


if __name__ == "__main__":
    sys.exit(main())
