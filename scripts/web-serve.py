#!/usr/bin/env python3
"""Serves the WebAssembly page (build/web/page) on localhost, and nothing else: only the page's
own kinds of files, no folder listings. Each answer asks the browser to check back, so a new
build shows at the next load.

Use: scripts/web-serve.py [--port N] [FOLDER]   (port 0 picks a free one; the address is printed)
"""
import argparse
import http.server
import os
import sys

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


class PageHandler(http.server.SimpleHTTPRequestHandler):
    def guess_type(self, path):
        return NAMES.get(os.path.basename(path)) or TYPES[os.path.splitext(path)[1]]

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
            if not self.path.split("?", 1)[0].endswith("/"):
                self.send_error(404)
                return None
        known = os.path.splitext(path)[1] in TYPES or os.path.basename(path) in NAMES
        if not known or not os.path.isfile(path):
            self.send_error(404)
            return None
        return super().send_head()

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # a line for each file of each load says nothing the page does not show


def main():
    parser = argparse.ArgumentParser(description="Serves the Vastrey web page on localhost.")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("folder", nargs="?",
                        default=os.path.join(os.path.dirname(__file__), "..", "build", "web", "page"))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "vastrey.html")):
        sys.exit(f"web-serve: no page in {args.folder}: build it first (scripts/web-build.sh)")

    def handler(*a, **k):
        return PageHandler(*a, directory=args.folder, **k)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    print(f"Vastrey is served on http://localhost:{server.server_address[1]} (Ctrl-C stops it)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
