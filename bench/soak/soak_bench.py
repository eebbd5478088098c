#!/usr/bin/env python3
"""What the program's processes keep after many copies and navigations.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/soak/soak_bench.py [--copies 200] [--navigations 300] [--idle 3]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt). Under Xvfb with openbox and a private session
bus, the program opens the table copy fixture (tests/e2e/pages/copy.html)
and makes one copy of the largest table the command takes (500 x 20 cells,
2,000,000 bytes), then --copies - 1 more, one after the other; the page
then navigates --navigations times (tests/e2e/pages/soak.html, a new
document each time). Before the first copy, after it, after the last copy
and after the last navigation, each after --idle seconds with nothing to
do, the RSS of every process of the tree (the program, the engine's web
and network processes, their sandbox helpers) is read from
/proc/PID/smaps_rollup. Prints each process's RSS at the four points, its
growth over the copies after the first and over the navigations, and the
tree's. A measurement, not a test: it exits 0 unless a run cannot be made.
"""

import argparse
import json
import os
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "copy"))

from bench_support import program_and_certificate, run_on_desktop  # noqa: E402
from copy_bench import Bench  # noqa: E402
from desktop_session import APP_BASE, children_of, isolate_network, scaled  # noqa: E402


def process_rss(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid, encoding="ascii") as f:
            for line in f:
                if line.startswith("Rss:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        return None
    return None


def process_name(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return "?"
    return os.path.basename(argv[0].decode(errors="replace")) or "?"


def tree_rss(root):
    """{pid: (name, rss_kb)} of root and its descendants."""
    out = {}
    for pid in [root] + children_of(root):
        rss = process_rss(pid)
        if rss is not None:
            out[pid] = (process_name(pid), rss)
    return out


def post_step(bench, step):
    bench.steps += 1
    step = dict(step, kind="do", role="top", step=bench.steps)
    request = urllib.request.Request(bench.server.control + "/__report",
                                     data=json.dumps(step).encode("utf-8"), method="POST",
                                     headers={"Content-Type": "text/plain;charset=UTF-8"})
    with urllib.request.urlopen(request, timeout=scaled(5)) as answer:
        answer.read()


def measure(desktop, on_exit, binary, args):
    bench = Bench(desktop, binary)
    on_exit(bench.stop)
    bench.start()
    pid = bench.program.pid
    points = []

    def weigh(label):
        time.sleep(args.idle)
        points.append((label, tree_rss(pid)))
        total = sum(rss for _, rss in points[-1][1].values())
        print("%-28s tree RSS %7.1f MiB" % (label, total / 1024.0), file=sys.stderr)

    weigh("loaded")
    bench.timed_calls(1, first=False)
    weigh("after the first copy")
    if args.copies > 1:
        started = time.monotonic()
        times = bench.timed_calls(args.copies - 1, first=False)
        print("%d more copies in %.0f s, median %.1f ms" % (len(times), time.monotonic() - started,
                                                          sorted(times)[len(times) // 2]), file=sys.stderr)
    bench.check_clipboard()
    weigh("after %d copies" % args.copies)
    post_step(bench, {"action": "go", "href": APP_BASE + "soak.html?left=%d" % (args.navigations - 1)})
    bench.wait_for(lambda e: e["kind"] == "soak-done", 60 + args.navigations, "%d navigations" % args.navigations)
    weigh("after %d navigations" % args.navigations)

    pids = sorted({p for _, tree in points for p in tree})
    print()
    print("RSS, MiB, each after %.0f s idle; growth over the copies after the first and over the navigations"
          % args.idle)
    print("%-22s" % "process" + "".join("%-24s" % label for label, _ in points) + "copies    navigations")

    def cell(tree, p):
        return "%-24s" % ("%.1f" % (tree[p][1] / 1024.0) if p in tree else "-")

    def growth(a, b, p):
        if p in a and p in b:
            return "%+.1f" % ((b[p][1] - a[p][1]) / 1024.0)
        return "-"

    after_first, after_copies, after_navigations = points[1][1], points[2][1], points[3][1]
    for p in pids:
        name = next(tree[p][0] for _, tree in points if p in tree)
        print("%-22s" % ("%s %d" % (name, p))[:21] + "".join(cell(tree, p) for _, tree in points)
              + "%-10s%s" % (growth(after_first, after_copies, p), growth(after_copies, after_navigations, p)))
    totals = [sum(rss for _, rss in tree.values()) / 1024.0 for _, tree in points]
    print("%-22s" % "tree" + "".join("%-24s" % ("%.1f" % t) for t in totals)
          + "%-10s%s" % ("%+.1f" % (totals[2] - totals[1]), "%+.1f" % (totals[3] - totals[2])))


def main(argv=None):
    p = argparse.ArgumentParser(description="Memory kept after many copies and navigations.")
    p.add_argument("--copies", type=int, default=200, help="copies of the largest table (200)")
    p.add_argument("--navigations", type=int, default=300, help="navigations after them (300)")
    p.add_argument("--idle", type=float, default=3.0, help="seconds idle before each reading (3)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    args = p.parse_args(argv)
    if args.copies < 1 or args.navigations < 1:
        p.error("--copies and --navigations must be at least 1")
    binary, _ = program_and_certificate(p, args, tools=("xclip",))
    isolate_network()
    return run_on_desktop("soak_bench", lambda desktop, on_exit: measure(desktop, on_exit, binary, args))


if __name__ == "__main__":
    sys.exit(main())
