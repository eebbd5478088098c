#!/usr/bin/env python3
"""Start-up time and memory of the program, beside Chromium's app mode.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/startup/startup_bench.py [--runs 10] [--warmup 1] [--settle 2]
      [--no-chromium] [--chromium PATH] [--baseline OTHER_BUILD/velvinor]
      [--watch BUILD/bench/screen_watch | --watch none]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt: base address https://127.0.0.1:18443/, the dev
certificate pinned); the ports follow the same VELVINOR_E2E_* variables.

Each run starts the program afresh (new session bus, new HOME and XDG folders)
under Xvfb with openbox and measures:
  start-up   from the wall clock just before spawning to the Date.now() that
             the start page reports from its load event
  first request  from the same spawn to the fixture server's clock when the
             app origin's first request arrived (where the start-up goes)
  window     from the same spawn until a window of the program is on the
             screen
  page visible  from the same spawn until the start page's own background
             (#f4f5f7, which shows once its load event has taken the splash
             away) covers 85 % of the window, as read off the X server's
             screen by screen_watch (bench/startup/screen_watch.c, built
             beside the benchmarks; --watch names another, or "none" to
             leave the two figures out)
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
import json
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


def chromium_argv(chromium, workdir, spki):
    """The browser's app window on the app's address, with a fresh profile
    under workdir, as every benchmark compares with it."""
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
    return argv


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

    def start_watch(self, env):
        if not self.args.watch:
            return None
        watch = subprocess.Popen([self.args.watch, PAGE_COLOUR, "0.85", str(int(scaled(START_TIMEOUT) * 1000))],
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Its first look at the screen comes before the program's window
        # can: the window manager's client list is read at once.
        time.sleep(0.05)
        return watch

    def read_watch(self, watch, spawned):
        if watch is None:
            return None, None
        try:
            out, err = watch.communicate(timeout=scaled(START_TIMEOUT))
        except subprocess.TimeoutExpired:
            watch.kill()
            out, err = watch.communicate()
        if watch.returncode != 0:
            raise HarnessError("screen_watch: %s" % err.decode(errors="replace").strip())
        seen = json.loads(out.decode().strip().splitlines()[-1])
        return seen["window_ms"] - spawned * 1000.0, seen["covered_ms"] - spawned * 1000.0

    def measure(self, argv, env, workdir):
        self.server.reset()
        since = 0
        watch = self.start_watch(env)
        with open(os.path.join(workdir, "stderr"), "wb") as err:
            spawned = time.time()
            proc = spawn(argv, env=env, stderr=err, stdout=subprocess.DEVNULL,
                         new_session=True, cwd=workdir)
        try:
            load = self.wait_load(proc, since, START_TIMEOUT)
            startup_ms = load["now"] - spawned * 1000.0
            window_ms, visible_ms = self.read_watch(watch, spawned)
            first = min((r["server_ms"] for r in self.server.requests()
                         if r["port"] == APP_PORT), default=None)
            request_ms = None if first is None else first - spawned * 1000.0
            time.sleep(self.args.settle)
            rss, pss, count = tree_memory(proc.pid)
            others = others_mapping_webkit([proc.pid] + children_of(proc.pid))
        finally:
            stop_process(proc)
            if watch is not None and watch.poll() is None:
                watch.kill()
                watch.wait()
        with open(os.path.join(workdir, "stderr"), "rb") as err:
            said = err.read()
        return {"startup_ms": startup_ms, "request_ms": request_ms, "window_ms": window_ms,
                "visible_ms": visible_ms, "rss_kb": rss, "pss_kb": pss, "processes": count,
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
            return self.measure(chromium_argv(chromium, workdir, spki), env, workdir)
        finally:
            bus.stop()
            shutil.rmtree(workdir, ignore_errors=True)


CHROMIUM = "chromium --app"
# The start page's background (tests/e2e/pages/fixture.css) once its load
# event has removed the splash.
PAGE_COLOUR = "f4f5f7"


def summary(values, scale=1.0, digits=0):
    values = [v / scale for v in values]
    fmt = "%%.%df" % digits
    return "%s [%s-%s]" % (fmt % statistics.median(values), fmt % min(values), fmt % max(values))


def print_table(results, runs):
    names = list(results)
    watched = all(x["visible_ms"] is not None for n in names for x in results[n])
    rows = [
        ("start-up to load, ms", lambda r: summary([x["startup_ms"] for x in r])),
        ("to the first request, ms", lambda r: summary([x["request_ms"] for x in r])),
        ("window on the screen, ms", lambda r: summary([x["window_ms"] for x in r])),
        ("page visible, ms", lambda r: summary([x["visible_ms"] for x in r])),
        ("page visible after load, ms", lambda r: summary([x["visible_ms"] - x["startup_ms"] for x in r])),
        ("RSS of the tree, MiB", lambda r: summary([x["rss_kb"] for x in r], 1024.0)),
        ("PSS of the tree, MiB", lambda r: summary([x["pss_kb"] for x in r], 1024.0)),
        ("processes", lambda r: summary([x["processes"] for x in r])),
    ]
    if not watched:
        rows = [row for row in rows if "window" not in row[0] and "visible" not in row[0]]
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
        figures = [("startup_ms", "start-up"), ("rss_kb", "RSS"), ("pss_kb", "PSS")]
        if watched:
            figures[1:1] = [("window_ms", "window"), ("visible_ms", "page visible")]
        for key, label in figures:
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
    p.add_argument("--watch", help="the screen watcher, or 'none' (default: bench/screen_watch beside "
                                   "the program, when it is there)")
    args = p.parse_args(argv)
    if args.runs < 1:
        p.error("--runs must be at least 1")
    binary, cert = program_and_certificate(p, args)
    if args.watch is None:
        beside = os.path.join(os.path.dirname(os.path.abspath(binary)), "bench", "screen_watch")
        args.watch = beside if os.access(beside, os.X_OK) else None
        if args.watch is None:
            print("screen_watch not built: measuring without the window and page visible figures",
                  file=sys.stderr)
    elif args.watch == "none":
        args.watch = None
    elif not os.access(args.watch, os.X_OK):
        p.error("--watch %s is not a program" % args.watch)
    else:
        args.watch = os.path.abspath(args.watch)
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
        # Interleaved, so that a slow spell of the machine hits both, and
        # in turns, so that none always starts while the browser's
        # processes are still going away.
        shift = i % len(contenders)
        for name, run_one in contenders[shift:] + contenders[:shift]:
            r = run_one()
            tag = "run %d" % (i - args.warmup + 1) if counted else "warm-up"
            seen = "" if r["visible_ms"] is None else "  window %4.0f ms  visible %4.0f ms" % (
                r["window_ms"], r["visible_ms"])
            print("%-8s %-15s %7.0f ms  (request at %4.0f ms)%s  RSS %6.0f MiB  PSS %6.0f MiB  %d processes%s" % (
                tag, name, r["startup_ms"], r["request_ms"], seen, r["rss_kb"] / 1024.0, r["pss_kb"] / 1024.0,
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
