#!/usr/bin/env python3
"""Local HTTP/HTTPS test server for the web client tests.

Usage: testserver.py DIR

Makes a throwaway certificate authority and server certificates in DIR with
the openssl command, then listens on 127.0.0.1 only, on these ports:

  dual       TLS with a certificate of the test CA, or plain HTTP (chosen by
             the first byte the client sends)
  plain      plain HTTP only; a TLS handshake is refused at once
  rogue      like dual, but the certificate comes from a CA nobody trusts
  wronghost  like dual, but the certificate names another host
  silent     accepts connections and never answers

The first path segment of a request is the HTTP status to answer with
("/200/php/check2.php"); the body is the current content of DIR/reply. A
second segment may choose a reply that never ends instead:

  endless    64 KiB blocks without end, no length declared
  huge       the same, declaring a length of 100 GB
  drip       one byte every 50 ms, declaring a length of 1,000 bytes
Every request is appended to DIR/requests.log as one JSON line before the
answer is sent. Prints "READY name=port ..." once listening; ends when its
standard input closes, or after ten minutes.
"""

import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

LIFETIME = 600


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(d, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", f"/CN={name}", "-keyout", f"{name}.key", "-out", f"{name}.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)


def make_cert(d, name, ca, san):
    # One step: the request and its signature by the CA.
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", f"/CN={name}", "-keyout", f"{name}.key", "-out", f"{name}.pem",
            "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
            "-addext", f"subjectAltName={san}", "-addext", "basicConstraints=CA:FALSE",
            "-addext", "keyUsage=digitalSignature,keyEncipherment", "-addext", "extendedKeyUsage=serverAuth",
            cwd=d)


def context(d, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(d, f"{name}.pem"), os.path.join(d, f"{name}.key"))
    return ctx


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.answer(body)

    def do_GET(self):
        self.answer(b"")

    def answer(self, body):
        srv = self.server
        entry = {
            "port": srv.name,
            "tls": isinstance(self.connection, ssl.SSLSocket),
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("latin-1"),
        }
        with srv.lock:
            with open(os.path.join(srv.dir, "requests.log"), "a") as f:
                f.write(json.dumps(entry) + "\n")
        segments = self.path.lstrip("/").split("/")
        status = int(segments[0]) if segments[0].isdigit() else 200
        if len(segments) > 1 and segments[1] in ("endless", "huge", "drip"):
            self.stream(status, segments[1])
            return
        try:
            with open(os.path.join(srv.dir, "reply"), "rb") as f:
                reply = f.read()
        except OSError:
            reply = b""
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(reply)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply)
        self.close_connection = True


    def stream(self, status, mode):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        if mode == "huge":
            self.send_header("Content-Length", str(100 * 10**9))
        elif mode == "drip":
            self.send_header("Content-Length", "1000")
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"x" if mode == "drip" else b"x" * 65536
        # Ends when the client goes away (or stops reading for the socket's time-out).
        end = time.monotonic() + 120
        try:
            while time.monotonic() < end:
                self.wfile.write(block)
                self.wfile.flush()
                if mode == "drip":
                    time.sleep(0.05)
        except OSError:
            pass
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, name, d, lock, tls, plain):
        super().__init__(("127.0.0.1", 0), Handler)
        self.name, self.dir, self.lock, self.tls, self.plain = name, d, lock, tls, plain

    def finish_request(self, request, client_address):
        request.settimeout(10)
        try:
            first = request.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        if first == b"\x16":
            if self.tls is None:
                return
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        elif not self.plain:
            return
        self.RequestHandlerClass(request, client_address, self)


def main():
    d = os.path.abspath(sys.argv[1])
    os.makedirs(d, exist_ok=True)
    make_ca(d, "ca")
    make_ca(d, "rogueca")
    make_cert(d, "server", "ca", "IP:127.0.0.1,DNS:localhost")
    make_cert(d, "rogue", "rogueca", "IP:127.0.0.1,DNS:localhost")
    make_cert(d, "wronghost", "ca", "DNS:other.invalid")

    lock = threading.Lock()
    servers = [
        Server("dual", d, lock, context(d, "server"), True),
        Server("plain", d, lock, None, True),
        Server("rogue", d, lock, context(d, "rogue"), True),
        Server("wronghost", d, lock, context(d, "wronghost"), True),
    ]
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)

    ports = " ".join(f"{s.name}={s.server_address[1]}" for s in servers)
    print(f"READY {ports} silent={silent.getsockname()[1]}", flush=True)

    threading.Timer(LIFETIME, lambda: os._exit(0)).start()
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
