"""The desktop an end-to-end test runs the program on.

Pieces, each started and stopped by the tests and torn down even when a test
fails:

  Xvfb         a private X display (picked by the server itself, -displayfd)
  openbox      a window manager, so that closing, minimising and resizing
               behave as on a desktop
  dbus-daemon  a private session bus per test, so that the program's
               single-instance name never meets another test's copy
  fixture_server.py   the loopback web app and its second origins

Desktop holds the display, the window manager and the fixture server that the
tests of a class share, and takes the screenshot a failed test leaves;
SessionBus is started for each test. Beneath them are the process helpers
that program.py and case.py use as well (spawn, stop_process, wait_until,
run) and the fresh user folders of a run (user_dirs).

Nothing here reaches past the loopback interface, and every wait has a
timeout.

Network: isolate_network(), which case.main() calls first, moves the test file
into a network namespace of its own that holds nothing but a loopback
interface (where the kernel lets it: as root, or with the right capability),
with a folder of X server sockets of its own as well (see
_private_x11_sockets), so that every file can use the fixed ports the program
was built for while the other files run beside it. Xvfb, the buses, the
fixture server and the program all start inside it. Where no namespace can be
made, or with VELVINOR_E2E_SHARED_NETWORK=1, the file runs on the machine's
loopback and holds a lock named after its ports for as long as it runs, so
that files sharing the ports take turns. The first line on standard error
says which. `desktop_session.py --network-check` tells whether a file started
now would get a namespace.

Settings come from the environment (tests/e2e/CMakeLists.txt passes them;
program.py and case.py read the rest):
  VELVINOR_E2E_CERT / _KEY      the certificate the program was built to pin,
                                and its key (default: dev-key.pem beside it)
  VELVINOR_E2E_HTTPS_PORT       the app origin's port (18443)
  VELVINOR_E2E_OTHER_HTTPS_PORT the second https origin (18444)
  VELVINOR_E2E_HTTP_PORT        plain http (18080)
  VELVINOR_E2E_TIME_SCALE       multiplies every timeout (slow machines)
  VELVINOR_E2E_SHARED_NETWORK   1: stay on the machine's network (see above)
"""

import atexit
import contextlib
import ctypes
import fcntl
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
PAGES = os.path.join(HERE, "pages")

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

TIME_SCALE = float(os.environ.get("VELVINOR_E2E_TIME_SCALE", "1") or "1")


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
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        with contextlib.suppress(ProcessLookupError, PermissionError):
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        proc.wait(timeout=grace)
    return proc.returncode


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            state = f.read().rsplit(b")", 1)[1].split()[0]
        return state != b"Z"
    except (OSError, IndexError):
        return False


def cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def argv0(pid):
    return cmdline(pid).split("\0", 1)[0]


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


# -- the display and the window manager -------------------------------------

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


# -- the user's folders and the session bus ---------------------------------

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
                left = [pid for pid in processes_on_bus(self.address) if alive(pid)]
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

    def outage(self, answer, **details):
        """Pages answer with status `answer`, or as the mode says ("hang",
        "close", "reset", "redirect" to=URL, "endless"), until outage(None);
        a status may come with retry_after=T (fixture_server.py)."""
        body = dict(details)
        body["answer"] = answer
        self._call("POST", "/__outage", body)

    def endless_sent(self):
        """The bytes of endless answers written so far."""
        return self._call("GET", "/__endless")["sent"]

    def probe(self):
        """Starts a probe; returns its number. Every fixture document in the
        window answers it with a "still-here" report."""
        return self._call("POST", "/__probe", {})["probe"]


# -- fixture addresses ------------------------------------------------------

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


# -- the desktop ------------------------------------------------------------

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

    def screenshot(self, path):
        """Writes the whole screen to path (PNG)."""
        run(["import", "-window", "root", path], env=self.tool_env(), timeout=15)


def network_check():
    """`desktop_session.py --network-check`: tells (and says with the exit
    status) whether a test file started now would get a network of its own.
    The probe's namespace ends with this process."""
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
        sys.exit(network_check())
    print("usage: desktop_session.py --network-check (the tests import this module)",
          file=sys.stderr)
    sys.exit(2)
