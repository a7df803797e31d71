#!/usr/bin/env python3
"""Answers HTTP requests on 127.0.0.1 with canned raw responses, for tests.

Usage: test_server.py DIR [CERTIFICATE KEY [--ciphers CIPHERS] [--only VERSION]]

A request whose path is /some/path gets the bytes of DIR/some/path exactly
as they are, status line and headers included, with every "{port}" replaced
by the server's own port; then the connection is closed. The query is
ignored, and so is the scheme and host of a request made through a proxy.
Over TLS when given a certificate chain and its key; with CIPHERS (an
OpenSSL cipher string such as "ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0") it speaks
TLS 1.2 at most, with only those cipher suites; with VERSION (as Python's
ssl.TLSVersion names it: TLSv1_2, TLSv1_1) it speaks that version only.

A file may begin with one directive line:
  !silent         send the rest, if any, then nothing more, never closing
  !echo           answer 200 with the request's head as the body
  !drip SECONDS   send the rest line by line, SECONDS apart
  !repeat SECONDS send the rest, then its last line (or unfinished line)
                  again and again, SECONDS apart, until the client leaves
  !reset          send the rest, then close with a reset (RST)
  !sequence       the rest holds responses separated by "!next" lines,
                  one for each request in turn, the last one repeated
  !keep-alive     send the rest, then read the next request on the same
                  connection instead of closing it
  !unasked SECONDS
                  the rest holds two responses separated by a "!next" line:
                  send the first, SECONDS later the second, unasked, then
                  read the next request on the same connection

The path /-/connections answers 200 with the number of connections that
have carried a request so far, itself not counted.

A TLS handshake that reaches the server without TLS is taken for a request
for the path /tls-handshake, answered as its file says (a 404 in plain HTTP
when there is none).

The port is printed on the first line of standard output. The server exits
when its standard input closes, so it never outlives the test that started it.
"""
import argparse
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import warnings


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        connection = self.request
        if TLS is not None:
            try:
                connection = TLS.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError):
                return  # a client that refuses the certificate
        received = b""
        counted = False
        while True:
            while b"\r\n\r\n" not in received and not received.startswith(TLS_HANDSHAKE):
                chunk = connection.recv(65536)
                if not chunk:
                    return
                received += chunk
            if received.startswith(TLS_HANDSHAKE):
                head, received = received, b""
                path = "/tls-handshake"
            else:
                end = received.index(b"\r\n\r\n") + 4
                head, received = received[:end], received[end:]
                target = head.split(b" ", 2)[1].decode("latin-1")
                path = urllib.parse.urlsplit(target).path
            if path == "/-/connections":
                count = b"%d" % CONNECTIONS[0]
                canned = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(count) + count
            else:
                if not counted:
                    with COUNT_LOCK:
                        CONNECTIONS[0] += 1
                    counted = True
                try:
                    with open(os.path.join(ROOT, path.lstrip("/")), "rb") as file:
                        canned = file.read().replace(b"{port}", PORT.encode())
                except OSError:
                    canned = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
            keep_alive = canned.startswith(b"!keep-alive\n")
            answer(connection, path, head, canned.partition(b"\n")[2] if keep_alive else canned)
            if not keep_alive and not canned.startswith(b"!unasked "):
                break
        try:
            connection.shutdown(2)
        except OSError:
            pass
        connection.close()


TLS_HANDSHAKE = b"\x16\x03"  # the record type and major version of a ClientHello
SEQUENCE_STEPS = {}
SEQUENCE_LOCK = threading.Lock()
CONNECTIONS = [0]  # connections that carried a request other than /-/connections
COUNT_LOCK = threading.Lock()


def answer(connection, path, head, canned):
    if canned.startswith(b"!silent"):
        connection.sendall(canned.partition(b"\n")[2])
        threading.Event().wait()
    elif canned.startswith(b"!echo"):
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(head) + head)
    elif canned.startswith(b"!drip "):
        directive, rest = canned.split(b"\n", 1)
        for line in rest.splitlines(keepends=True):
            connection.sendall(line)
            time.sleep(float(directive.split()[1]))
    elif canned.startswith(b"!repeat "):
        directive, rest = canned.split(b"\n", 1)
        connection.sendall(rest)
        line = rest.splitlines(keepends=True)[-1]
        while True:
            time.sleep(float(directive.split()[1]))
            connection.sendall(line)
    elif canned.startswith(b"!reset"):
        connection.sendall(canned.partition(b"\n")[2])
        # Lingering for no time makes close() abort the connection.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()
    elif canned.startswith(b"!unasked "):
        directive, rest = canned.split(b"\n", 1)
        asked, unasked = rest.split(b"!next\n", 1)
        connection.sendall(asked)
        time.sleep(float(directive.split()[1]))
        connection.sendall(unasked)
    elif canned.startswith(b"!sequence"):
        responses = canned.split(b"\n", 1)[1].split(b"!next\n")
        with SEQUENCE_LOCK:
            step = SEQUENCE_STEPS.get(path, 0)
            SEQUENCE_STEPS[path] = step + 1
        connection.sendall(responses[min(step, len(responses) - 1)])
    else:
        connection.sendall(canned)


parser = argparse.ArgumentParser()
parser.add_argument("root")
parser.add_argument("certificate", nargs="?")
parser.add_argument("key", nargs="?")
parser.add_argument("--ciphers")
parser.add_argument("--only", choices=[version.name for version in ssl.TLSVersion])
arguments = parser.parse_args()
ROOT = arguments.root
TLS = None
if arguments.key:
    TLS = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    TLS.load_cert_chain(arguments.certificate, arguments.key)
if arguments.ciphers:
    TLS.maximum_version = ssl.TLSVersion.TLSv1_2
    TLS.set_ciphers(arguments.ciphers)
if arguments.only:
    # Versions before TLS 1.2 are deprecated, which is why they are tested.
    warnings.simplefilter("ignore", DeprecationWarning)
    TLS.minimum_version = TLS.maximum_version = ssl.TLSVersion[arguments.only]
server = Server(("127.0.0.1", 0), Handler)
PORT = str(server.server_address[1])
threading.Thread(target=server.serve_forever, daemon=True).start()
print(PORT, flush=True)
sys.stdin.buffer.read()
os._exit(0)
