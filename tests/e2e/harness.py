"""Runs the real program in a real window for the end-to-end tests.

Pieces, each started and stopped by the tests and torn down even when a test
fails:

  Xvfb         a private X display (picked by the server itself, -displayfd)
  openbox      a window manager, so that closing, minimising and resizing
               behave as on a desktop
  dbus-daemon  a private session bus per test, so that the program's
               single-instance name never meets another test's copy
  fixture_server.py   the loopback web app and its second origins
  the program  VELVINOR_BIN (or --bin PATH / the first argument), with a fresh
               HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
               XDG_RUNTIME_DIR per test and VELVINOR_OPENER_LOG naming the file
               that the opener recorder writes

Nothing here reaches past the loopback interface. Every wait has a timeout; a
timed-out wait fails the test with what the page reported so far and the
program's standard error.

Network: main() first moves the test file into a network namespace of its own
that holds nothing but a loopback interface (where the kernel lets it: as root,
or with the right capability), with a folder of X server sockets of its own as
well (see _private_x11_sockets), so that every file can use the fixed ports the
program was built for while the other files run beside it. Xvfb, the buses,
the fixture server and the program all start inside it. Where no namespace
can be made, or with VELVINOR_E2E_SHARED_NETWORK=1, the file runs on the
machine's loopback and holds a lock named after its ports for as long as it
runs, so that files sharing the ports take turns. The first line on standard
error says which.

Settings come from the environment (tests/e2e/CMakeLists.txt passes them):
  VELVINOR_BIN                  the program
  VELVINOR_E2E_CERT / _KEY      the certificate the program was built to pin,
                                and its key (default: dev-key.pem beside it)
  VELVINOR_E2E_HTTPS_PORT       the app origin's port (18443)
  VELVINOR_E2E_OTHER_HTTPS_PORT the second https origin (18444)
  VELVINOR_E2E_HTTP_PORT        plain http (18080)
  VELVINOR_E2E_ARTIFACTS        where a failed test leaves its screenshot,
                                stderr and reports (default: a temporary folder,
                                named on standard error)
  VELVINOR_E2E_TIME_SCALE       multiplies every timeout (slow machines)
  VELVINOR_E2E_SHARED_NETWORK   1: stay on the machine's network (see above)
"""

import atexit
import contextlib
import ctypes
import fcntl
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
PAGES = os.path.join(HERE, "pages")
OPENER_RECORDER = os.path.join(HERE, "opener-recorder")

APP_PORT = int(os.environ.get("VELVINOR_E2E_HTTPS_PORT", "18443"))
OTHER_PORT = int(os.environ.get("VELVINOR_E2E_OTHER_HTTPS_PORT", "18444"))
HTTP_PORT = int(os.environ.get("VELVINOR_E2E_HTTP_PORT", "18080"))
APP_ORIGIN = "https://127.0.0.1:%d" % APP_PORT
APP_BASE = APP_ORIGIN + "/"
OTHER_ORIGIN = "https://127.0.0.1:%d" % OTHER_PORT
HTTP_ORIGIN = "http://127.0.0.1:%d" % HTTP_PORT
# Same port, same certificate, but a host the program does not pin the
# certificate for: a load there fails TLS.
OTHER_HOST_ORIGIN = "https://localhost:%d" % APP_PORT
# What the harness itself talks to: the plain port shares the event list and
# needs no TLS.
CONTROL = "http://127.0.0.1:%d" % HTTP_PORT

WINDOW_NAME = "Velvinor"
TIME_SCALE = float(os.environ.get("VELVINOR_E2E_TIME_SCALE", "1") or "1")

# A first start of a WebKit program (web and network processes, shader cache
# in a fresh folder) is slow on a loaded two-core machine.
START_TIMEOUT = 45.0
EVENT_TIMEOUT = 20.0
# How long after the sign that a navigation was decided (the opener's call,
# the attempt itself for one that is refused silently, a hand-over that has
# ended) a test waits before it asks which document is in the window. Every
# navigation these tests make or provoke stays on loopback: from the attempt,
# an allowed one to a fixture page (directly, by redirect, or to a 404) had
# unloaded the document within 130 ms and shown the next within 210 ms, with
# the sanitized build and five test files running at once. So a navigation
# that should have been refused has replaced the document well before then.
STAY_GRACE = 1.0


def scaled(seconds):
    return seconds * TIME_SCALE


class HarnessError(Exception):
    """A piece of the environment could not be set up."""


# -- processes --------------------------------------------------------------

_PR_SET_PDEATHSIG = 1


# Stops what a harness interrupted between start and stop still holds. Direct
# children die with the harness anyway (_die_with_parent); this is for what
# they leave behind, such as the services a session bus started.
_at_exit = []


def _run_at_exit():
    while _at_exit:
        with contextlib.suppress(Exception):
            _at_exit.pop()()


atexit.register(_run_at_exit)


def _die_with_parent():
    # A harness killed without its cleanups must not leave an X server or a
    # web server holding the fixed ports. Only where the kernel honours
    # PR_SET_PDEATHSIG (some VM kernels ignore it); SIGTERM and a normal exit
    # are covered by the handler and _at_exit below either way.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def spawn(argv, *, env=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
          pass_fds=(), new_session=False, cwd=None):
    def preexec():
        _die_with_parent()
        if new_session:
            os.setsid()
    return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=stderr, pass_fds=pass_fds, preexec_fn=preexec, cwd=cwd)


def children_of(pid):
    """Every live descendant of pid, from /proc (the WebKit helpers included)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The command name is in parentheses and may itself hold spaces.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1:
            parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def stop_process(proc, *, grace=3.0, sig=signal.SIGTERM):
    """Ends proc and its descendants: sig first, SIGKILL after grace seconds."""
    if proc is None:
        return None
    tree = children_of(proc.pid) if proc.poll() is None else []
    for pid in [proc.pid] + tree:
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.kill(pid, sig)
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    deadline = time.monotonic() + grace
    for pid in [proc.pid] + tree:
        while _alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        with contextlib.suppress(ProcessLookupError, PermissionError):
            if _alive(pid):
                os.kill(pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        proc.wait(timeout=grace)
    return proc.returncode


def _alive(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            state = f.read().rsplit(b")", 1)[1].split()[0]
        return state != b"Z"
    except (OSError, IndexError):
        return False


def _cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def _argv0(pid):
    return _cmdline(pid).split("\0", 1)[0]


def wait_until(check, timeout, what, interval=0.05):
    """Polls check() until it returns something true; fails after timeout."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %.1f s waiting for %s" % (scaled(timeout), what))
        time.sleep(interval)


def run(argv, *, env=None, timeout=10.0, check=True):
    """Runs a short helper tool; returns its standard output."""
    try:
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=scaled(timeout))
    except subprocess.TimeoutExpired as exc:
        raise HarnessError("%s did not finish within %.1f s" % (argv[0], scaled(timeout))) from exc
    if check and done.returncode != 0:
        raise HarnessError("%s exited %d: %s" % (" ".join(argv), done.returncode,
                                                  done.stderr.decode("utf-8", "replace").strip()))
    return done.stdout.decode("utf-8", "replace")


def need_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise HarnessError("missing tools: %s (apt-get install xvfb openbox dbus xdotool "
                           "wmctrl x11-utils imagemagick)" % ", ".join(missing))


# -- the network ------------------------------------------------------------

_CLONE_NEWNS = 0x00020000
_CLONE_NEWNET = 0x40000000
_MS_REC = 0x4000
_MS_PRIVATE = 0x40000
X11_SOCKETS = "/tmp/.X11-unix"
_SIOCGIFFLAGS = 0x8913
_SIOCSIFFLAGS = 0x8914
_IFF_UP = 0x1
# Held for the life of a file that runs on the shared network.
_port_lock = None


def _bring_up_loopback():
    # What `ip link set lo up` does, without needing iproute2: a new
    # namespace starts with its loopback interface down.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(sock, _SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(sock, _SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | _IFF_UP))


def _private_x11_sockets(libc):
    # The X server's abstract socket belongs to the network namespace, but its
    # socket file in /tmp/.X11-unix is shared, and an X server started with
    # -displayfd takes the first number whose abstract socket is free, so X
    # servers of two namespaces both pick :0 and the later one replaces the
    # other's file. WebKit's sandboxed web process reaches the display through
    # that file only (it has no network of ours), so it would end up at the
    # wrong server. A folder of this namespace's own keeps the files apart.
    if libc.mount(b"none", b"/", None, _MS_REC | _MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), "making the mounts private")
    os.makedirs(X11_SOCKETS, mode=0o1777, exist_ok=True)
    if libc.mount(b"tmpfs", X11_SOCKETS.encode(), b"tmpfs", 0, b"mode=1777") != 0:
        raise OSError(ctypes.get_errno(), "mounting a folder on " + X11_SOCKETS)


def enter_private_network():
    """Moves this process (and so everything it starts from now on) into a
    network namespace of its own with only loopback, and a mount namespace
    that differs from the machine's only in its own /tmp/.X11-unix. Returns
    None when it did, else why not."""
    if os.environ.get("VELVINOR_E2E_SHARED_NETWORK") == "1":
        return "VELVINOR_E2E_SHARED_NETWORK=1"
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    if libc.unshare(_CLONE_NEWNET | _CLONE_NEWNS) != 0:
        return "no network namespace: %s" % os.strerror(ctypes.get_errno())
    try:
        _bring_up_loopback()
        _private_x11_sockets(libc)
    except OSError as exc:
        # The process is in the new namespaces already; it cannot go back.
        raise HarnessError("setting up the private network namespace: %s" % exc) from exc
    return None


def lock_shared_ports():
    """Waits for and holds the lock of this file's ports on the shared network."""
    global _port_lock
    path = os.path.join(tempfile.gettempdir(), "velvinor-e2e-ports-%d-%d-%d.lock"
                        % (APP_PORT, OTHER_PORT, HTTP_PORT))
    _port_lock = open(path, "a")
    try:
        fcntl.flock(_port_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print("end-to-end network: waiting for another run to free ports %d, %d and %d"
              % (APP_PORT, OTHER_PORT, HTTP_PORT), file=sys.stderr, flush=True)
        fcntl.flock(_port_lock, fcntl.LOCK_EX)


def isolate_network():
    """Enters a private network, or else takes the shared ports' lock; says
    which on standard error and returns "private" or "shared"."""
    why_not = enter_private_network()
    if why_not is None:
        print("end-to-end network: private namespace with only loopback; "
              "this file runs beside the others", file=sys.stderr, flush=True)
        return "private"
    print("end-to-end network: shared with the machine (%s); one file at a time on "
          "ports %d, %d and %d" % (why_not, APP_PORT, OTHER_PORT, HTTP_PORT),
          file=sys.stderr, flush=True)
    lock_shared_ports()
    return "shared"


# -- the desktop ------------------------------------------------------------

class XvfbExited(HarnessError):
    pass


class Xvfb:
    def __init__(self, width=1920, height=1080):
        self.size = (width, height)
        self.proc = None
        self.display = None

    def start(self):
        need_tools("Xvfb")
        # Xvfb picks the first free display number by its lock file, but the
        # socket of that display can still be taken by a server of a file
        # running beside this one (its network namespace has its own
        # abstract sockets, the file system's are shared); such a server
        # exits at once, and a second try takes the next number.
        for attempt in range(5):
            try:
                return self._start_once()
            except XvfbExited:
                stop_process(self.proc)
                self.proc = None
                time.sleep(0.2 * (attempt + 1))
        return self._start_once()

    def _start_once(self):
        read_fd, write_fd = os.pipe()
        try:
            self.proc = spawn(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp",
                               "-screen", "0", "%dx%dx24" % self.size, "-noreset"],
                              pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + scaled(15)
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise HarnessError("Xvfb did not report its display")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise XvfbExited("Xvfb exited before it reported its display")
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = ":" + number.decode().strip()
        return self

    def stop(self):
        stop_process(self.proc)
        self.proc = None


class Openbox:
    def __init__(self, display, home):
        self.display = display
        self.home = home
        self.proc = None

    def start(self):
        need_tools("openbox", "xprop")
        env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = spawn(["openbox", "--sm-disable"], env=env)

        def ready():
            if self.proc.poll() is not None:
                raise HarnessError("openbox exited with %s" % self.proc.returncode)
            out = run(["xprop", "-display", self.display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                      check=False)
            return "window id #" in out
        wait_until(ready, 15, "openbox to manage the display")
        return self

    def stop(self):
        stop_process(self.proc)
        self.proc = None


def user_dirs(workdir):
    """HOME and the XDG folders of one test run, created fresh."""
    home = os.path.join(workdir, "home")
    runtime = os.path.join(workdir, "runtime")
    for d in (home, runtime):
        os.makedirs(d, exist_ok=True)
    os.chmod(runtime, 0o700)
    return {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
    }


def processes_on_bus(address):
    """Processes whose environment names the bus address: the services the
    bus started on demand (the accessibility bus and registry among them)."""
    wanted = {("DBUS_SESSION_BUS_ADDRESS=" + address).encode(),
              ("DBUS_STARTER_ADDRESS=" + address).encode()}
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if wanted.intersection(env):
            found.append(int(entry))
    return found


class SessionBus:
    """A private session bus.

    The daemon runs in the foreground (--nofork) as our own child, so that it
    dies with the harness even when the harness is killed without cleaning up;
    a forked daemon would outlive it. Services it starts on demand are
    reparented to init and outlive it (at-spi-bus-launcher does), so stop()
    ends every process that still names this bus in its environment.
    """

    def __init__(self, workdir=None):
        self.workdir = workdir
        self.proc = None
        self.address = None

    def start(self):
        need_tools("dbus-daemon")
        env = dict(os.environ)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if self.workdir is not None:
            # The accessibility bus puts its socket under XDG_RUNTIME_DIR (else
            # ~/.cache): a folder of this run keeps parallel runs apart.
            env.update(user_dirs(self.workdir))
        argv = ["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1"]
        if self.workdir is not None:
            argv.append("--address=unix:path=" + os.path.join(self.workdir, "bus"))
        self.proc = spawn(argv, stdout=subprocess.PIPE, env=env)
        fd = self.proc.stdout.fileno()
        line = b""
        deadline = time.monotonic() + scaled(10)
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise HarnessError("dbus-daemon did not print its address")
            chunk = os.read(fd, 256)
            if not chunk:
                raise HarnessError("dbus-daemon exited with %s" % self.proc.poll())
            line += chunk
        self.address = line.decode().strip()
        _at_exit.append(self.stop)
        return self

    def stop(self):
        with contextlib.suppress(ValueError):
            _at_exit.remove(self.stop)
        if self.proc is not None:
            stop_process(self.proc)
            self.proc.stdout.close()
        self.proc = None
        if self.address:
            for pid in processes_on_bus(self.address):
                with contextlib.suppress(ProcessLookupError, PermissionError):
                    os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                left = [pid for pid in processes_on_bus(self.address) if _alive(pid)]
                if not left:
                    break
                time.sleep(0.05)
            for pid in processes_on_bus(self.address):
                with contextlib.suppress(ProcessLookupError, PermissionError):
                    os.kill(pid, signal.SIGKILL)
            self.address = None


# -- the fixture server -----------------------------------------------------

def dev_certificate():
    cert = os.environ.get("VELVINOR_E2E_CERT", "")
    if not cert:
        raise HarnessError(
            "VELVINOR_E2E_CERT is not set: it must name the certificate the program was built "
            "with (VELVINOR_DEV_CERTIFICATE); make one with scripts/gen-dev-cert.sh")
    key = os.environ.get("VELVINOR_E2E_KEY") or os.path.join(os.path.dirname(cert), "dev-key.pem")
    for path in (cert, key):
        if not os.path.isfile(path):
            raise HarnessError("%s does not exist" % path)
    return cert, key


class FixtureServer:
    def __init__(self, root, workdir, cert, key, *, https_port=APP_PORT, other_port=OTHER_PORT,
                 http_port=HTTP_PORT):
        self.root = root
        self.workdir = workdir
        self.cert, self.key = cert, key
        self.ports = {"https": https_port, "other_https": other_port, "http": http_port}
        self.proc = None
        self.control = None

    def start(self):
        ready = os.path.join(self.workdir, "server.ready")
        self.log = os.path.join(self.workdir, "server.log")
        self.stderr_path = os.path.join(self.workdir, "server.stderr")
        with open(self.stderr_path, "wb") as err:
            self.proc = spawn([sys.executable, os.path.join(HERE, "fixture_server.py"),
                               "--root", self.root, "--cert", self.cert, "--key", self.key,
                               "--https-port", str(self.ports["https"]),
                               "--other-https-port", str(self.ports["other_https"]),
                               "--http-port", str(self.ports["http"]),
                               "--ready-file", ready, "--log-file", self.log], stderr=err)

        def up():
            if self.proc.poll() is not None:
                with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
                    raise HarnessError("fixture server exited: " + f.read().strip())
            return os.path.exists(ready)
        wait_until(up, 15, "the fixture server")
        with open(ready, encoding="utf-8") as f:
            self.ports = json.load(f)["ports"]
        self.control = "http://127.0.0.1:%d" % self.ports["http"]
        return self

    def stop(self):
        stop_process(self.proc)
        self.proc = None

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.control + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=scaled(5)) as resp:
            return json.loads(resp.read().decode("utf-8"))

    def events(self, since=0):
        return self._call("GET", "/__events?since=%d" % since)

    def requests(self):
        return self._call("GET", "/__requests")

    def reset(self):
        self._call("POST", "/__reset", {})

    def plan(self, go):
        self._call("POST", "/__plan", {"go": go})

    def outage(self, answer):
        """Pages answer with status `answer` or hang ("hang") until outage(None)."""
        self._call("POST", "/__outage", {"answer": answer})

    def probe(self):
        """Starts a probe; returns its number. Every fixture document in the
        window answers it with a "still-here" report."""
        return self._call("POST", "/__probe", {})["probe"]


# -- the program ------------------------------------------------------------

ENGINE_NOISE = re.compile(
    r"^\n?\*\* \(process:\d+\): WARNING \*\*: [0-9:.]+: Error writing credentials to socket: "
    r"Error sending message: Broken pipe\n", re.MULTILINE)


def program_path():
    path = os.environ.get("VELVINOR_BIN", "")
    if not path:
        raise HarnessError("no program: set VELVINOR_BIN or pass --bin PATH")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise HarnessError("VELVINOR_BIN=%s is not an executable file" % path)
    return os.path.abspath(path)


class Program:
    """One run of the program under test."""

    def __init__(self, binary, workdir, *, display, bus_address, args=(), name="app"):
        self.binary = binary
        self.workdir = workdir
        self.name = name
        self.args = list(args)
        self.opener_log = os.path.join(workdir, "opener.log")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DESKTOP_STARTUP_ID",
                                 "XDG_ACTIVATION_TOKEN", "XDG_SESSION_TYPE")}
        self.env.update(user_dirs(workdir))
        self.env.update({
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": bus_address,
            "GDK_BACKEND": "x11",
            "VELVINOR_OPENER_LOG": self.opener_log,
        })
        self.proc = None
        self.spawn_time = None
        self.stdout_path = os.path.join(workdir, name + ".stdout")
        self.stderr_path = os.path.join(workdir, name + ".stderr")

    def start(self):
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.spawn_time = time.time()
            self.proc = spawn([self.binary] + self.args, env=self.env, stdout=out, stderr=err,
                              new_session=True, cwd=self.workdir)
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait(self, timeout=15.0):
        """The exit status; fails if the program is still running after timeout."""
        try:
            return self.proc.wait(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError("%s still running after %.1f s" % (self.name, scaled(timeout)))

    def stop(self):
        return stop_process(self.proc)

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def own_stderr(self):
        """stderr without what the engine's sandboxed helpers print there on
        their own: GLib's warning, from a helper without a program name, that
        its connection to the sandbox's D-Bus proxy closed while it
        authenticated (seen once in about ten runs of the whole suite, as a
        web page started). The program's own lines name the program."""
        return ENGINE_NOISE.sub("", self.stderr())

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def opener_lines(self):
        try:
            with open(self.opener_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


# -- the test case ----------------------------------------------------------

def _parse_geometry(text):
    geo = {}
    for line in text.splitlines():
        line = line.strip()
        for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                          ("Width:", "width"), ("Height:", "height")):
            if line.startswith(key):
                geo[name] = int(line[len(key):].strip())
        if line.startswith("Map State:"):
            geo["map_state"] = line.split(":", 1)[1].strip()
    return geo


def page(path, **query):
    """An address of the app origin; query values are encoded here."""
    url = APP_ORIGIN + path
    if query:
        url += "?" + urllib.parse.urlencode(query, doseq=True)
    return url


def nav_page(go, how="assign", origin=APP_ORIGIN, **extra):
    params = {"go": go, "how": how}
    params.update({k: str(v) for k, v in extra.items()})
    return origin + "/nav.html?" + urllib.parse.urlencode(params)


def redirect(to, origin=APP_ORIGIN, code=302):
    return origin + "/__redirect?" + urllib.parse.urlencode({"to": to, "code": str(code)})


def reporting_data_url(label):
    """A data: page that reports a "load" to the app origin's server if it is
    ever shown, so that a test can see the fault instead of only missing it."""
    script = ("fetch('%s/__report',{method:'POST',mode:'no-cors',body:JSON.stringify("
              "{kind:'load',label:'%s',href:location.href,in_frame:window!==top})})"
              % (APP_ORIGIN, label))
    return "data:text/html," + urllib.parse.quote("<!doctype html><title>data</title><script>"
                                                  + script + "</script>")


class Desktop:
    """Xvfb + openbox + the fixture server, shared by the tests of a class."""

    def __init__(self, root=PAGES):
        self.root = root
        self.tmp = tempfile.mkdtemp(prefix="velvinor-e2e-")
        self.xvfb = self.wm = self.server = None

    def start(self):
        _at_exit.append(self.stop)
        need_tools("Xvfb", "openbox", "xprop", "xdotool", "xwininfo", "wmctrl", "dbus-daemon")
        cert, key = dev_certificate()
        self.xvfb = Xvfb().start()
        wm_home = os.path.join(self.tmp, "openbox")
        os.makedirs(wm_home, exist_ok=True)
        self.wm = Openbox(self.xvfb.display, wm_home).start()
        self.server = FixtureServer(self.root, self.tmp, cert, key).start()
        return self

    def stop(self):
        with contextlib.suppress(ValueError):
            _at_exit.remove(self.stop)
        for piece in (self.server, self.wm, self.xvfb):
            if piece is not None:
                with contextlib.suppress(Exception):
                    piece.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    @property
    def display(self):
        return self.xvfb.display

    def tool_env(self):
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        return env


def _install_sigterm_handler():
    # CTest and CI stop a run with SIGTERM; turning it into an exception lets
    # the cleanups below stop every process this harness started.
    def handler(signum, frame):
        raise KeyboardInterrupt("SIGTERM")
    with contextlib.suppress(ValueError):
        signal.signal(signal.SIGTERM, handler)


class AppTestCase(unittest.TestCase):
    """A test of the program against the fixture pages.

    setUpClass starts the shared desktop and server; each test gets its own
    session bus, work folder and program run (start_app). Failed tests leave
    a screenshot, the program's stderr and every report behind.
    """

    desktop = None
    binary = None

    @classmethod
    def setUpClass(cls):
        _install_sigterm_handler()
        cls.binary = program_path()
        cls.desktop = Desktop()
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start()

    def setUp(self):
        self.server = self.desktop.server
        self._run_index = 0
        self._failures_before_run = 0
        self.addCleanup(self._end_run)
        self._new_run()

    def _new_run(self):
        self._run_index += 1
        self._failures_before_run = self._failure_count()
        self.workdir = tempfile.mkdtemp(prefix="test-", dir=self.desktop.tmp)
        self.programs = []
        self.app = None
        self.server.reset()
        self.bus = SessionBus(self.workdir)
        self.bus.start()

    def _end_run(self):
        # The screenshot first, while the window is still there.
        self._keep_artifacts_on_failure()
        for program in self.programs:
            program.stop()
        self.bus.stop()

    def fresh_run(self):
        """Gives the next sub-case a run of its own: the program ends, and the
        bus, the reports and the work folder start afresh."""
        self._end_run()
        self._new_run()

    # -- starting and stopping ---------------------------------------------

    def start_program(self, args=(), name=None):
        program = Program(self.binary, self.workdir, display=self.desktop.display,
                          bus_address=self.bus.address, args=args,
                          name=name or "program%d" % len(self.programs))
        self.programs.append(program)
        return program.start()

    def start_app(self, plan=None, args=(), wait_load=True):
        """Starts the program; with plan, the start page goes on to that
        address. Returns the program."""
        if plan is not None:
            self.server.plan(plan)
        self.app = self.start_program(args=args, name="app")
        if wait_load:
            self.wait_for_event(lambda e: e["kind"] == "load" and not e.get("in_frame"),
                                timeout=START_TIMEOUT, what="the first page load")
        return self.app

    def _failure_count(self):
        # The outcome's own success flag reads true inside a cleanup (each
        # cleanup runs under a fresh one), so count what the result holds.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return 0
        return sum(1 for test, _ in list(result.failures) + list(result.errors)
                   if test is self or getattr(test, "test_case", None) is self)

    def _keep_artifacts_on_failure(self):
        # Only for a run in which the test (or a sub-case) failed.
        if self._failure_count() <= self._failures_before_run:
            return
        base = os.environ.get("VELVINOR_E2E_ARTIFACTS") or os.path.join(
            tempfile.gettempdir(), "velvinor-e2e-artifacts")
        target = os.path.join(base, "%s.run%d" % (self.id(), self._run_index))
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target, exist_ok=True)
        with contextlib.suppress(Exception):
            run(["import", "-window", "root", os.path.join(target, "screen.png")],
                env=self.desktop.tool_env(), timeout=15)
        with contextlib.suppress(Exception):
            with open(os.path.join(target, "events.json"), "w", encoding="utf-8") as f:
                json.dump(self.server.events(), f, ensure_ascii=False, indent=1)
            with open(os.path.join(target, "requests.json"), "w", encoding="utf-8") as f:
                json.dump(self.server.requests(), f, ensure_ascii=False, indent=1)
        for program in self.programs:
            for path in (program.stderr_path, program.stdout_path, program.opener_log):
                if os.path.exists(path):
                    shutil.copy(path, os.path.join(target, program.name + "." +
                                                   os.path.basename(path).split(".")[-1]))
        print("\nartifacts of %s: %s" % (self.id(), target), file=sys.stderr)

    # -- reports -------------------------------------------------------------

    def events(self, kind=None, since=0):
        found = self.server.events(since)
        return [e for e in found if kind is None or e["kind"] == kind]

    def _describe(self):
        lines = ["reports so far:"]
        for e in self.server.events():
            shown = {k: (v[:120] + "…" if isinstance(v, str) and len(v) > 120 else v)
                     for k, v in e.items()
                     if k not in ("origin_header", "referer", "referrer", "server_ms", "t", "now",
                                  "globals", "in_frame")}
            lines.append("  " + json.dumps(shown, ensure_ascii=False))
        for program in self.programs:
            err = program.stderr().strip()
            lines.append("%s exit status: %s" % (program.name, program.proc.poll()))
            lines.append("%s stderr: %s" % (program.name, err[-2000:] if err else "(empty)"))
            lines.append("%s opener log: %s" % (program.name, program.opener_lines()))
        return "\n".join(lines)

    def wait_for_event(self, predicate, timeout=EVENT_TIMEOUT, what="a report", since=0):
        deadline = time.monotonic() + scaled(timeout)
        while True:
            for event in self.server.events(since):
                if predicate(event):
                    return event
            self.check_desktop()
            for program in self.programs:
                if program is self.app and not program.running():
                    self.fail("the program exited (%s) while waiting for %s\n%s"
                              % (program.proc.returncode, what, self._describe()))
            if time.monotonic() >= deadline:
                self.fail("timed out after %.1f s waiting for %s\n%s"
                          % (scaled(timeout), what, self._describe()))
            time.sleep(0.05)

    def check_desktop(self):
        """Fails at once, saying so, when the X server or the window manager
        is gone: everything after that would only time out."""
        for name, piece in (("Xvfb", self.desktop.xvfb), ("openbox", self.desktop.wm)):
            if piece.proc is not None and piece.proc.poll() is not None:
                self.fail("%s exited (%s) during the test" % (name, piece.proc.returncode))

    def assert_no_event(self, predicate, what, since=0):
        found = [e for e in self.server.events(since) if predicate(e)]
        if found:
            self.fail("unexpected %s: %s\n%s" % (what, json.dumps(found, ensure_ascii=False),
                                                 self._describe()))

    def assert_document_stays(self, doc, since):
        """The document doc is still the one in the window.

        Call it once the sign that the navigation in question was decided has
        come (the opener's call, the attempt's report, the end of a hand-over).
        STAY_GRACE later, long after a navigation that got through would have
        committed, a probe asks the window which document it shows: the first
        answer must come from doc, doc must not have been unloaded, and no
        other top document may have loaded since the report numbered since.
        A document that WebKit replaced with its error page or a foreign page
        cannot answer at all, and the wait for the answer fails."""
        def replaced(e):
            return (e["kind"] == "gone" and e["doc"] == doc) or \
                (e["kind"] in ("load", "flags") and not e.get("in_frame") and e.get("doc") != doc)
        time.sleep(scaled(STAY_GRACE))
        number = self.server.probe()
        # A sign of the document's end fails at once rather than at the
        # timeout of the probe that it can no longer answer.
        self.wait_for_event(lambda e: replaced(e) or (e["kind"] == "still-here"
                                                      and e["probe"] >= number),
                            what="the document in the window to answer probe %d" % number,
                            since=since)
        self.assert_no_event(replaced, "end of the document or load of another top document",
                             since=since)
        answer = self.wait_for_event(lambda e: e["kind"] == "still-here" and e["probe"] >= number,
                                     since=since)
        self.assertEqual(answer["doc"], doc, "another document answered the probe: %s\n%s"
                         % (answer["href"], self._describe()))

    # -- the opener ----------------------------------------------------------

    def opener_lines(self):
        return self.app.opener_lines() if self.app else []

    def settled_opener_lines(self):
        """The program's opener calls so far, once every opener it started
        has written its line. The program starts the opener while it decides
        (the child exists before the decision returns), so after a report that
        follows the decision, such as the load of the page it allowed, a call
        that was made is either in the log already or a live child still."""
        def busy():
            if self.app is None or self.app.proc is None:
                return []
            # A child between fork and exec still shows the program's name.
            return [pid for pid in children_of(self.app.pid)
                    if _alive(pid) and (_argv0(pid) == self.app.binary
                                        or "opener-recorder" in _cmdline(pid))]
        try:
            wait_until(lambda: not busy(), EVENT_TIMEOUT, "the opener to finish")
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return self.opener_lines()

    def wait_for_opener(self, count=1, timeout=EVENT_TIMEOUT):
        lines = []

        def enough():
            lines[:] = self.opener_lines()
            return len(lines) >= count
        try:
            wait_until(enough, timeout, "%d opener call(s)" % count)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return lines

    # -- the window ----------------------------------------------------------

    def xdotool(self, *args, check=True):
        return run(["xdotool"] + list(args), env=self.desktop.tool_env(), check=check)

    def window_ids(self, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + \
            ["--name", "^%s$" % WINDOW_NAME]
        out = self.xdotool(*args, check=False)
        return [int(w) for w in out.split()]

    def wait_for_window(self, timeout=START_TIMEOUT):
        try:
            ids = wait_until(self.window_ids, timeout, "a visible window named %s" % WINDOW_NAME)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return ids[0]

    def managed_windows_of(self, pid):
        """Top-level windows the window manager holds for the process pid."""
        out = run(["wmctrl", "-lp"], env=self.desktop.tool_env())
        found = []
        for line in out.splitlines():
            parts = line.split(None, 4)
            if len(parts) >= 3 and parts[2] == str(pid):
                found.append((int(parts[0], 16), parts[4] if len(parts) > 4 else ""))
        return found

    def geometry(self, wid):
        return _parse_geometry(run(["xwininfo", "-id", str(wid)], env=self.desktop.tool_env()))

    def key(self, wid, *keys, synthetic=False):
        """Types keys into the window. By default the window is activated and
        the keys go through XTEST, like a real keyboard; synthetic=True sends
        them with `xdotool key --window` (XSendEvent) instead, which toolkits
        may treat differently."""
        if synthetic:
            self.xdotool("key", "--window", str(wid), *keys)
            return
        self.xdotool("windowactivate", "--sync", str(wid), check=False)
        self.xdotool("key", "--clearmodifiers", *keys)

    def click(self, wid, x, y, button=1):
        self.xdotool("mousemove", "--window", str(wid), str(x), str(y), "click", str(button))

    def click_center(self, wid):
        geo = self.geometry(wid)
        self.click(wid, geo["width"] // 2, geo["height"] // 2)

    def close_window(self, wid=None):
        """Asks the window manager to close the window, as a user would."""
        if wid is not None:
            run(["wmctrl", "-i", "-c", "0x%x" % wid], env=self.desktop.tool_env())
        else:
            run(["wmctrl", "-c", WINDOW_NAME], env=self.desktop.tool_env())


def main(argv=None):
    """unittest.main in a network of the file's own (isolate_network), taking
    the program from --bin PATH or a first argument that names an executable
    file."""
    argv = list(sys.argv if argv is None else argv)
    isolate_network()
    if "--bin" in argv:
        i = argv.index("--bin")
        os.environ["VELVINOR_BIN"] = argv[i + 1]
        del argv[i:i + 2]
    elif len(argv) > 1 and not argv[1].startswith("-") and os.path.isfile(argv[1]) \
            and os.access(argv[1], os.X_OK):
        os.environ["VELVINOR_BIN"] = argv.pop(1)
    unittest.main(module="__main__", argv=argv, verbosity=2)


def _network_check():
    """`harness.py --network-check`: tells (and says with the exit status)
    whether a test file started now would get a network of its own. The
    probe's namespace ends with this process."""
    try:
        why_not = enter_private_network()
    except HarnessError as exc:
        why_not = str(exc)
    if why_not is None:
        print("each file in a private network namespace, in parallel")
        return 0
    print("shared network (%s), one file at a time" % why_not)
    return 1


if __name__ == "__main__":
    if sys.argv[1:] == ["--network-check"]:
        sys.exit(_network_check())
    print("usage: harness.py --network-check (the tests import this module)", file=sys.stderr)
    sys.exit(2)
