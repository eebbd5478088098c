#!/usr/bin/env python3
"""Loopback web server for the end-to-end tests and the demo page.

One process serves the same folder on up to three ports of 127.0.0.1:

  --https-port N        the web app origin (https)
  --other-https-port M  a second https origin, for cross-origin frames and links
  --http-port K         plain http

Pages report what they observe with POST /__report; the tests read the
reports back with GET /__events. All ports share one event list, so a page on
the second origin and the app page report into the same place. Every answer
carries Cache-Control: no-store: a page served from a cache would skip the TLS
check the tests depend on.

Endpoints (every port):
  POST /__report          JSON object with a string "kind"; stored with the
                          port, the Origin and Referer headers, a sequence
                          number and the server's clock in ms
  GET  /__events[?since=S] the stored reports (those with seq > S) as a JSON array
  GET  /__requests        every request seen since the last reset, for debugging
  POST /__reset           forget reports, requests, the plan and the probes
  GET  /__redirect?to=URL[&code=30x]  redirect to URL (302 unless told)
  GET  /__download?name=N[&body=B][&size=S]  B (default "download N") as an
                                    attachment, repeated to S bytes when given
                          named N (sent as filename*=UTF-8'' so that any
                          character can be tried)
  POST /__plan            {"go": URL}: the next GET /__plan answers it, once
  GET  /__plan            {"go": URL or null}; used by the app's start page so a
                          test can send the window somewhere without typing
  POST /__probe           starts probe N (counting up from 1 after each reset)
                          and answers {"probe": N}
  POST /__outage          {"answer": A, ...}: from now on every page ("/" and
                          *.html) is answered as A says; null ends it:
                            a status (400-599): that status and a page that
                              reports {kind: "server-error-page"} if it is ever
                              shown; with "retry_after": T, a Retry-After: T
                              header (and the server's Date)
                            "hang": held without an answer until the outage
                              ends (then its connection closes)
                            "close" / "reset": every connection to the app
                              port is closed (with a TCP reset for "reset")
                              as soon as it is accepted, before TLS
                            "redirect": a 302 to "to"
                            "endless": a 200 text/html answer whose body never
                              ends (until the client goes away)
  GET  /__endless         {"sent": N}: the bytes of endless bodies written so far
  GET  /__stall           never answered while the connection lasts (at most
                          STALL_S seconds): a subresource that never arrives
  GET  /__probe?after=K   held until a probe above K has started (at most
                          PROBE_HOLD_S seconds), then {"probe": latest or null};
                          the fixture pages keep one waiting and report
                          "still-here" for every probe, which is how a test asks
                          the document in the window who it is
  anything else           a file under --root ("/" and folders mean index.html),
                          or 404

Usage:
  fixture_server.py --root DIR --cert CERT --key KEY --https-port 18443 \
      [--other-https-port 18444] [--http-port 18080] [--ready-file PATH] \
      [--log-file PATH]

A port of 0 picks a free one; the ready file (JSON, written atomically once all
ports listen, removed at exit) tells which. The server stops on SIGTERM or
SIGINT.
"""

import argparse
import http.server
import json
import mimetypes
import os
import select
import signal
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse

LOOPBACK = "127.0.0.1"
# The source tree this server belongs to (tests/e2e/ lies two levels down).
CHECKOUT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
MAX_REPORT_BYTES = 1 << 20
# Keys the server adds to a report; a page that sent one of them would be
# silently overwritten, so such a report is refused instead.
SERVER_KEYS = ("seq", "port", "origin_header", "referer", "server_ms")
# How long a GET /__probe waits for a probe before it answers null (the page
# then asks again); well below the 60 s a connection may idle.
PROBE_HOLD_S = 25.0
# How long GET /__stall holds its request at most.
STALL_S = 300.0
# The chunk an endless answer repeats.
ENDLESS_CHUNK = b"<p>" + b"x" * 65530 + b"</p>\n"

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".woff2": "font/woff2",
}


def _inside(path, folder):
    return path == folder or path.startswith(folder + os.sep)


class Store:
    """What every port shares: the reports, the request log and the plan."""

    def __init__(self):
        self._lock = threading.Lock()
        self._events = []
        self._requests = []
        self._plan = None
        self._seq = 0
        self._probe = 0
        self._probe_started = threading.Condition(self._lock)
        self._outage = None
        self._outage_changed = threading.Condition(self._lock)

    def add_event(self, event):
        with self._lock:
            self._seq += 1
            event["seq"] = self._seq
            self._events.append(event)

    def events(self, since=0):
        with self._lock:
            return [e for e in self._events if e["seq"] > since]

    def add_request(self, entry):
        with self._lock:
            self._requests.append(entry)

    def requests(self):
        with self._lock:
            return list(self._requests)

    def set_plan(self, go):
        with self._lock:
            self._plan = go

    def take_plan(self):
        with self._lock:
            go, self._plan = self._plan, None
            return go

    def start_probe(self):
        with self._lock:
            self._probe += 1
            self._probe_started.notify_all()
            return self._probe

    def wait_for_probe(self, after, timeout):
        with self._lock:
            self._probe_started.wait_for(lambda: self._probe > after, timeout)
            return self._probe if self._probe > after else None

    def set_outage(self, answer, details=None):
        with self._lock:
            self._outage = answer
            self._outage_details = dict(details or {})
            self._outage_changed.notify_all()

    def outage(self):
        with self._lock:
            return self._outage

    def note_endless(self, sent):
        with self._lock:
            self._endless_sent = getattr(self, "_endless_sent", 0) + sent

    def endless_sent(self):
        with self._lock:
            return getattr(self, "_endless_sent", 0)

    def outage_details(self):
        with self._lock:
            return dict(getattr(self, "_outage_details", {}))

    def wait_for_outage_end(self, timeout):
        with self._lock:
            self._outage_changed.wait_for(lambda: self._outage != "hang", timeout)

    def reset(self):
        # The sequence keeps counting so that a poller holding an old "since"
        # cannot mistake a new report for one it has seen. The probes start
        # again: a reset comes between two runs of the program, and a page of
        # the next run starts with "after=0".
        with self._lock:
            self._events.clear()
            self._requests.clear()
            self._plan = None
            self._probe = 0
            self._outage = None
            self._outage_details = {}
            self._endless_sent = 0
            self._outage_changed.notify_all()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelvinorFixture/1"

    def version_string(self):
        return self.server_version

    # -- plumbing ---------------------------------------------------------

    def log_message(self, format, *args):  # noqa: A002 - base class name
        log = self.server.log
        if log is not None:
            log.write("%s port=%d %s\n" % (
                time.strftime("%H:%M:%S"), self.server.server_address[1], format % args))
            log.flush()

    def send_body(self, status, body, content_type, extra_headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, value, extra_headers=()):
        self.send_body(status, json.dumps(value, ensure_ascii=False),
                       "application/json; charset=utf-8", extra_headers)

    def send_not_found(self):
        self.send_body(404, "not found\n", "text/plain; charset=utf-8")

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is None:
            return None
        try:
            length = int(length)
        except ValueError:
            return None
        if length < 0 or length > MAX_REPORT_BYTES:
            return None
        return self.rfile.read(length)

    def note_request(self, parsed):
        self.server.store.add_request({
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "port": self.server.server_address[1],
            "server_ms": time.time() * 1000.0,
        })

    # -- methods ----------------------------------------------------------

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        self.note_request(parsed)
        path = parsed.path
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        store = self.server.store
        if path == "/__events":
            try:
                since = int(query.get("since", ["0"])[0])
            except ValueError:
                self.send_json(400, {"error": "since must be an integer"})
                return
            self.send_json(200, store.events(since))
        elif path == "/__requests":
            self.send_json(200, store.requests())
        elif path == "/__endless":
            self.send_json(200, {"sent": store.endless_sent()})
        elif path == "/__plan":
            self.send_json(200, {"go": store.take_plan()})
        elif path == "/__probe":
            try:
                after = int(query.get("after", ["0"])[0])
            except ValueError:
                self.send_json(400, {"error": "after must be an integer"})
                return
            self.send_json(200, {"probe": store.wait_for_probe(after, PROBE_HOLD_S)})
        elif path == "/__redirect":
            self.redirect(query)
        elif path == "/__slow":
            self.slow(query)
        elif path == "/__download":
            self.download(query)
        elif path == "/__stall":
            self.stall()
        elif path.startswith("/__"):
            self.send_not_found()
        elif (path == "/" or path.endswith(".html")) and store.outage() is not None:
            self.outage(store.outage())
        else:
            self.serve_file(path)

    do_HEAD = do_GET

    def do_POST(self):
        parsed = urllib.parse.urlsplit(self.path)
        self.note_request(parsed)
        store = self.server.store
        body = self.read_body()
        if parsed.path == "/__report":
            self.report(body)
        elif parsed.path == "/__reset":
            store.reset()
            self.send_json(200, {"ok": True})
        elif parsed.path == "/__plan":
            try:
                go = json.loads(body or b"{}").get("go")
            except (ValueError, AttributeError):
                go = None
            if go is not None and not isinstance(go, str):
                go = None
            store.set_plan(go)
            self.send_json(200, {"ok": True})
        elif parsed.path == "/__probe":
            self.send_json(200, {"probe": store.start_probe()})
        elif parsed.path == "/__outage":
            try:
                answer = json.loads(body or b"{}").get("answer")
            except (ValueError, AttributeError):
                answer = None
            modes = ("hang", "close", "reset", "redirect", "endless")
            if answer is not None and answer not in modes and not (isinstance(answer, int) and 400 <= answer <= 599):
                self.send_json(400, {"error": "answer must be a status from 400 to 599, one of %s or null"
                                     % ", ".join(modes)})
                return
            details = json.loads(body or b"{}")
            if answer == "redirect" and not isinstance(details.get("to"), str):
                self.send_json(400, {"error": "a redirect needs \"to\""})
                return
            store.set_outage(answer, details)
            self.send_json(200, {"ok": True})
        else:
            self.send_not_found()

    def do_OPTIONS(self):
        # Reports are sent as text/plain so that no preflight is needed; this
        # answers one anyway, for a page that sets another content type.
        parsed = urllib.parse.urlsplit(self.path)
        self.note_request(parsed)
        if parsed.path != "/__report":
            self.send_not_found()
            return
        self.send_body(204, b"", "text/plain", (
            ("Access-Control-Allow-Origin", "*"),
            ("Access-Control-Allow-Methods", "POST"),
            ("Access-Control-Allow-Headers", "Content-Type"),
        ))

    # -- endpoints --------------------------------------------------------

    def report(self, body):
        cors = (("Access-Control-Allow-Origin", "*"),)
        try:
            event = json.loads(body.decode("utf-8")) if body else None
        except (UnicodeDecodeError, ValueError):
            event = None
        if not isinstance(event, dict) or not isinstance(event.get("kind"), str):
            self.send_json(400, {"error": "a report is a JSON object with a string kind"}, cors)
            return
        clash = [k for k in SERVER_KEYS if k in event]
        if clash:
            self.send_json(400, {"error": "reserved keys: " + ", ".join(clash)}, cors)
            return
        event["port"] = self.server.server_address[1]
        event["origin_header"] = self.headers.get("Origin")
        event["referer"] = self.headers.get("Referer")
        event["server_ms"] = time.time() * 1000.0
        self.server.store.add_event(event)
        self.send_json(200, {"ok": True}, cors)

    def outage(self, answer):
        details = self.server.store.outage_details()
        if answer == "hang":
            self.server.store.wait_for_outage_end(PROBE_HOLD_S * 2)
            self.close_connection = True
            return
        if answer == "redirect":
            self.send_body(302, "", "text/plain; charset=utf-8", (("Location", details["to"]),))
            return
        if answer == "endless":
            self.endless()
            return
        if answer in ("close", "reset"):
            # A connection accepted before the outage began.
            self.close_connection = True
            return
        extra = ()
        if "retry_after" in details:
            extra = (("Retry-After", str(details["retry_after"])), ("Date", self.date_time_string()))
        page = ("<!doctype html><title>Server error</title><h1>Error %d</h1><script>"
                "fetch('/__report',{method:'POST',body:JSON.stringify({kind:'server-error-page',"
                "href:location.href})})</script>" % answer)
        self.send_body(answer, page, "text/html; charset=utf-8", extra)

    def endless(self):
        """A document that never ends, sent as fast as the client takes it."""
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        chunk = b"%x\r\n%s\r\n" % (len(ENDLESS_CHUNK), ENDLESS_CHUNK)
        self.wfile.write(b"%x\r\n<!doctype html><title>endless</title>\r\n" % len(b"<!doctype html><title>endless</title>"))
        sent = 0
        try:
            while self.server.store.outage() == "endless":
                self.wfile.write(chunk)
                sent += len(ENDLESS_CHUNK)
        finally:
            self.server.store.note_endless(sent)
            self.close_connection = True

    def stall(self):
        """Holds the request while the client keeps its connection."""
        deadline = time.monotonic() + STALL_S
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 1.0)
            if not readable:
                continue
            # The client sends nothing more on this connection while it waits:
            # something to read is its end.
            try:
                if not self.connection.recv(1):
                    break
            except (OSError, ssl.SSLError):
                break
        self.close_connection = True

    def redirect(self, query):
        to = query.get("to", [None])[0]
        if not to:
            self.send_json(400, {"error": "to is required"})
            return
        try:
            code = int(query.get("code", ["302"])[0])
        except ValueError:
            code = 0
        if code not in (301, 302, 303, 307, 308):
            self.send_json(400, {"error": "code must be one of 301 302 303 307 308"})
            return
        self.send_body(code, "", "text/plain; charset=utf-8", (("Location", to),))

    def slow(self, query):
        """/__slow?ms=N answers {"waited": N} after N ms (at most 10 s): a
        request the page has in flight while the test acts."""
        try:
            ms = min(max(int(query.get("ms", ["1000"])[0]), 0), 10000)
        except ValueError:
            self.send_json(400, {"error": "ms must be an integer"})
            return
        time.sleep(ms / 1000.0)
        self.send_json(200, {"waited": ms})
    def download(self, query):
        name = query.get("name", ["download.bin"])[0]
        body = query.get("body", ["download " + name])[0]
        try:
            size = min(int(query.get("size", ["0"])[0]), 64 << 20)
        except ValueError:
            size = 0
        if size > 0:
            body = (body * (size // max(len(body), 1) + 1))[:size]
        disposition = "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")
        self.send_body(200, body, "application/octet-stream", (("Content-Disposition", disposition),))

    def serve_file(self, url_path):
        root = self.server.root
        relative = urllib.parse.unquote(url_path).lstrip("/")
        # The address may not climb out of the root. A symlink inside the root
        # may lead elsewhere in this checkout, and nowhere beyond it: the
        # fixture pages load the web app's own bridge helper that way, so they
        # test the copy the web app ships rather than one of their own.
        try:
            written = os.path.normpath(os.path.join(root, relative))
            candidate = os.path.realpath(written)
        except ValueError:  # a NUL byte in the path
            self.send_not_found()
            return
        if not (_inside(written, root) and (_inside(candidate, root) or _inside(candidate, CHECKOUT))):
            self.send_not_found()
            return
        if os.path.isdir(candidate):
            candidate = os.path.join(candidate, "index.html")
        if not os.path.isfile(candidate):
            self.send_not_found()
            return
        ext = os.path.splitext(candidate)[1].lower()
        content_type = CONTENT_TYPES.get(ext) or mimetypes.guess_type(candidate)[0] \
            or "application/octet-stream"
        with open(candidate, "rb") as f:
            data = f.read()
        self.send_body(200, data, content_type)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # A listen backlog large enough for a burst of parallel page loads.
    request_queue_size = 64

    def __init__(self, port, handler, *, store, root, tls_context, log, app_port=False):
        self.store = store
        self.app_port = app_port
        self.root = root
        self.tls_context = tls_context
        self.log = log
        super().__init__((LOOPBACK, port), handler)

    def finish_request(self, request, client_address):
        outage = self.store.outage()
        if self.app_port and outage in ("close", "reset"):
            if outage == "reset":
                request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            request.close()
            return
        # The TLS handshake runs here, in the connection's own thread, rather
        # than in accept(): a client that stalls or fails the handshake (as
        # the tests provoke on purpose) must not hold up other connections.
        if self.tls_context is not None:
            request.settimeout(10)
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as exc:
                if self.log is not None:
                    self.log.write("%s port=%d TLS handshake failed: %s\n" % (
                        time.strftime("%H:%M:%S"), self.server_address[1], exc))
                    self.log.flush()
                request.close()
                return
            request.settimeout(60)
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        # Clients dropping connections mid-answer are normal here (a page
        # navigates away); keep stderr for real faults of the server.
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, ssl.SSLError, socket.timeout)):
            return
        super().handle_error(request, client_address)


def write_ready_file(path, ports):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"pid": os.getpid(), "ports": ports}, f)
    os.replace(tmp, path)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--root", required=True, help="folder of the static files")
    p.add_argument("--cert", help="PEM certificate for the https ports")
    p.add_argument("--key", help="PEM private key for the https ports")
    p.add_argument("--https-port", type=int, required=True, help="the app origin")
    p.add_argument("--other-https-port", type=int, help="a second https origin")
    p.add_argument("--http-port", type=int, help="plain http")
    p.add_argument("--ready-file", help="written once every port listens")
    p.add_argument("--log-file", help="access log (default: none)")
    args = p.parse_args(argv)
    if not args.cert or not args.key:
        p.error("--cert and --key are required for the https ports")
    if not os.path.isdir(args.root):
        p.error("--root %s is not a folder" % args.root)
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.ready_file and os.path.exists(args.ready_file):
        os.unlink(args.ready_file)

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)

    log = open(args.log_file, "a", encoding="utf-8") if args.log_file else None
    store = Store()
    root = os.path.realpath(args.root)
    wanted = [("https", args.https_port, tls)]
    if args.other_https_port is not None:
        wanted.append(("other_https", args.other_https_port, tls))
    if args.http_port is not None:
        wanted.append(("http", args.http_port, None))

    servers = []
    ports = {}
    try:
        for name, port, context in wanted:
            server = Server(port, Handler, store=store, root=root, tls_context=context, log=log,
                            app_port=name == "https")
            servers.append(server)
            ports[name] = server.server_address[1]
    except OSError as exc:
        for server in servers:
            server.server_close()
        print("fixture_server: cannot listen: %s" % exc, file=sys.stderr)
        return 1

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
               for s in servers]
    for t in threads:
        t.start()
    if args.ready_file:
        write_ready_file(args.ready_file, ports)
    try:
        while not stop.wait(0.5):
            pass
    finally:
        for server in servers:
            server.shutdown()
            server.server_close()
        if args.ready_file and os.path.exists(args.ready_file):
            os.unlink(args.ready_file)
        if log is not None:
            log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
