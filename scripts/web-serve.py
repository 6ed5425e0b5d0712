#!/usr/bin/env python3
"""Serves the WebAssembly page (build/web/page) and nothing else: only the page's own kinds of
files, regular files whose real place is inside the folder (a link out of it is not followed),
no folder listings. A client that accepts brotli or gzip gets the copy the build compressed
beside each file. Each answer asks the browser to check back (ETag and Last-Modified make that
cheap), so a new build shows at the next load. An odd path (a NUL, an escape that is no UTF-8)
gets 400, a name no file has 404; a client that goes away costs one line, a connection idle for
10 s is closed, and the answers name no server version.

Use: scripts/web-serve.py [--host ADDRESS] [--port N] [FOLDER]
     (port 0 picks a free one; the address is printed; HOST=0.0.0.0 in the environment, or
     --host 0.0.0.0, lets other machines of the network, a phone, open it)
"""
import argparse
import base64
import email.utils
import hashlib
import http.server
import os
import re
import socket
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
}

# Files known by name: the terms the page's program comes under.
NAMES = {"LICENSE": "text/plain; charset=utf-8"}

# The compressed copies the build writes next to a file, best first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))

# What the page itself needs: its own scripts (the inline one by its hash) and WebAssembly, its
# styles, pictures it makes of the canvas (blob:, data:) and nothing from elsewhere.
CSP = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'{hashes}; "
       "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self'; "
       "worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
       "form-action 'none'; frame-ancestors 'none'")
INLINE_SCRIPT = re.compile(rb"<script>(.*?)</script>", re.S)
_hashes = {}  # (path, mtime) -> the CSP's sources for the inline scripts of an HTML file


def script_hashes(path):
    """ 'sha256-…' sources for each inline script of an HTML file, kept while it is unchanged."""
    key = (path, os.stat(path).st_mtime_ns)
    if key not in _hashes:
        with open(path, "rb") as f:
            text = f.read()
        # Once each: the same small script may stand in several places.
        sources = dict.fromkeys(
            f" 'sha256-{base64.b64encode(hashlib.sha256(m.group(1)).digest()).decode()}'"
            for m in INLINE_SCRIPT.finditer(text))
        _hashes[key] = "".join(sources)
    return _hashes[key]


def accepted(header):
    """The content codings an Accept-Encoding header allows (a q of 0 refuses one)."""
    codings = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            codings.add(name.strip().lower())
    return codings


# A connection that says nothing for this long is closed, so that idle ones hold no thread.
IDLE_SECONDS = 10


def odd(request_path):
    """Whether a request's path cannot name a file: a NUL or an escape that is not UTF-8."""
    path = request_path.split("?", 1)[0].split("#", 1)[0]
    try:
        name = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        return True
    return "\0" in name or "\0" in path


class PageHandler(http.server.SimpleHTTPRequestHandler):
    _policy = CSP.format(hashes="")
    timeout = IDLE_SECONDS
    server_version = "web-serve"

    def version_string(self):
        return self.server_version

    def _inside(self, path):
        """path's real place, when it is a regular file inside the folder; else None (a name
        too long for the file system included)."""
        try:
            real = os.path.realpath(path)
            root = os.path.realpath(self.directory)
            if os.path.commonpath([real, root]) != root or not os.path.isfile(real):
                return None
        except (OSError, ValueError):
            return None
        return real

    def send_head(self):
        self._policy = CSP.format(hashes="")
        if odd(self.path):
            self.send_error(400)
            return None
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
            if not self.path.split("?", 1)[0].endswith("/"):
                self.send_error(404)
                return None
        name = os.path.basename(path)
        kind = NAMES.get(name) or TYPES.get(os.path.splitext(path)[1])
        real = self._inside(path) if kind else None
        if real is None:
            self.send_error(404)
            return None
        coding = None
        allowed = accepted(self.headers.get("Accept-Encoding"))
        for candidate, suffix in ENCODINGS:
            copy = self._inside(path + suffix) if candidate in allowed else None
            # A copy older than its file is left from another build (whole seconds: brotli
            # keeps no finer time).
            if copy and int(os.stat(copy).st_mtime) >= int(os.stat(real).st_mtime):
                real, coding = copy, candidate
                break
        self._policy = CSP.format(hashes=script_hashes(path) if kind.startswith("text/html") else "")
        try:
            f = open(real, "rb")
        except OSError:
            self.send_error(404)
            return None
        st = os.fstat(f.fileno())
        # One tag per file version and coding: a cache never mixes the two.
        tag = f'"{st.st_mtime_ns:x}-{st.st_size:x}{"-" + coding if coding else ""}"'
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        if self._unchanged(tag, st.st_mtime):
            f.close()
            self.send_response(304)
            self._validators(tag, modified)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(st.st_size))
        if coding:
            self.send_header("Content-Encoding", coding)
        self._validators(tag, modified)
        self.end_headers()
        return f

    def _unchanged(self, tag, mtime):
        match = self.headers.get("If-None-Match")
        if match is not None:
            return tag in [t.strip().removeprefix("W/") for t in match.split(",")] or match == "*"
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                return int(mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                return False
        return False

    def _validators(self, tag, modified):
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", modified)
        # Every kind of file may come compressed, so caches keep a copy per coding.
        self.send_header("Vary", "Accept-Encoding")

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Content-Security-Policy", self._policy)
        super().end_headers()

    def log_message(self, format, *args):
        pass  # a line for each file of each load says nothing the page does not show


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # Room for a page's files asked for by a few hundred clients at once, without their retries.
    request_queue_size = 256

    def handle_error(self, request, client_address):
        """A client that went away or stayed silent is one line, anything else the traceback."""
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, TimeoutError)):
            print(f"web-serve: {client_address[0]}: {type(error).__name__}", file=sys.stderr,
                  flush=True)
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description="Serves the Vastrey web page.")
    parser.add_argument("--host", default=os.environ.get("HOST") or "127.0.0.1",
                        help="the address to listen on (default $HOST or 127.0.0.1)")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("folder", nargs="?",
                        default=os.path.join(os.path.dirname(__file__), "..", "build", "web", "page"))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "vastrey.html")):
        sys.exit(f"web-serve: no page in {args.folder}: build it first (scripts/web-build.sh)")

    def handler(*a, **k):
        return PageHandler(*a, directory=args.folder, **k)

    if ":" in args.host:
        Server.address_family = socket.AF_INET6
    server = Server((args.host, args.port), handler)
    port = server.server_address[1]
    print(f"Vastrey is served on http://localhost:{port} (Ctrl-C stops it)", flush=True)
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        try:
            # The address other machines reach this one at: the one a route out would use.
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                probe.connect(("192.0.2.1", 9))
                here = probe.getsockname()[0]
            print(f"and on the network on http://{here}:{port}", flush=True)
        except OSError:
            pass
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
