"""What the benchmark scripts share: the program and certificate they are
pointed at, a desktop to run on with everything stopped afterwards, and
the quartiles they print."""

import os
import statistics
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from desktop_session import Desktop, HarnessError, dev_certificate, need_tools  # noqa: E402
from program import program_path  # noqa: E402


def program_and_certificate(parser, args, tools=()):
    """The program (--bin or VELVINOR_BIN) and the fixtures' certificate
    path; a usage error when either, or one of `tools`, is missing."""
    if args.bin:
        os.environ["VELVINOR_BIN"] = args.bin
    try:
        binary = program_path()
        cert, _ = dev_certificate()
        if tools:
            need_tools(*tools)
    except HarnessError as exc:
        parser.error(str(exc))
    return binary, cert


def run_on_desktop(name, body):
    """Runs body(desktop, on_exit) on a fresh desktop; `on_exit(stop)` has
    `stop` called when the run ends, last registered first. Returns the exit
    status: 1, with the reason on stderr, when the run could not be made."""
    desktop = Desktop()
    stops = []
    try:
        desktop.start()
        body(desktop, stops.append)
    except HarnessError as exc:
        print("%s: %s" % (name, exc), file=sys.stderr)
        return 1
    finally:
        for stop in reversed(stops):
            stop()
        desktop.stop()
    return 0


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]
