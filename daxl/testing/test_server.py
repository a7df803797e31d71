#!/usr/bin/env python3
"""Answers HTTP requests on 127.0.0.1 with canned raw responses, for tests.

Usage: test_server.py DIR [CERTIFICATE KEY [--ciphers CIPHERS] [--only VERSION]]
                      [--hosts ADDRESS... [--silent-hosts ADDRESS...]]

A request whose path is /some/path gets the bytes of DIR/some/path exactly
as they are, status line and headers included, with every "{port}" replaced
by the server's own port and every "{date+N}" by the HTTP date N seconds
from now, rounded up to a whole second; then the connection is closed. The
query is ignored, and so is the scheme and host of a request made through a
proxy.
Over TLS when given a certificate chain and its key; with CIPHERS (an
OpenSSL cipher string such as "ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0") it speaks
TLS 1.2 at most, with only those cipher suites; with VERSION (as Python's
ssl.TLSVersion names it: TLSv1_2, TLSv1_1) it speaks that version only.

A file may begin with one directive line:
  !silent         send the rest, if any, then nothing more until the
                  client leaves
  !echo           answer 200 with the request's head as the body
  !drip SECONDS   send the rest line by line, SECONDS apart
  !repeat SECONDS send the rest, then its last line (or unfinished line)
                  again and again, SECONDS apart, until the client leaves
  !reset          send the rest, then close with a reset (RST)
  !sequence       the rest holds responses separated by "!next" lines,
                  one for each request in turn, the last one repeated;
                  each may begin with a directive of its own
  !keep-alive     send the rest, then read the next request on the same
                  connection instead of closing it
  !unasked SECONDS
                  the rest holds two responses separated by a "!next" line:
                  send the first, SECONDS later the second, unasked, then
                  read the next request on the same connection

The path /-/connections answers 200 with the number of connections that
have carried a request so far, itself not counted.

A fleet of hosts: with --hosts, the server listens on each of those
loopback addresses (127.0.1.1, 127.0.1.2, ...), all on one port, and
answers a request to ADDRESS with DIR/ADDRESS/some/path. Each of the
--silent-hosts accepts connections and never sends a byte, not even of
TLS; an address on the port where nothing listens refuses. For each host
the server counts, from the time it accepts a connection to the time
the client closes it or the server starts sending the last bytes before
it closes it: the connections, the requests, the most connections open
at once, the most open at once before the host first sent a byte of an
answer, and the requests that came too early: to a path before the
Retry-After of its last 429 or 503 had passed, or, on a connection
accepted more than PAUSE_SLACK after such an answer, to any path of the
host before it had passed. A line "figures" on standard input
prints one line for each host (its address and those five numbers, in
that order, separated by spaces) and then an empty line; a line "forget"
forgets those counts and how far each !sequence has gone, and prints an
empty line.

A TLS handshake that reaches the server without TLS is taken for a request
for the path /tls-handshake, answered as its file says (a 404 in plain HTTP
when there is none).

The port is printed on the first line of standard output. The server exits
when its standard input closes, so it never outlives the test that started it.
"""
import argparse
import email.utils
import errno
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
import warnings


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, *args):
        super().__init__(*args)
        self.accepted_at = {}  # by connection, until its thread takes it

    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests

    def process_request(self, request, client_address):
        # Counted as it is accepted: its thread may start much later on a
        # busy server, which would make requests sent in time look late.
        self.accepted_at[request] = FLEET.opened(self.server_address[0])
        super().process_request(request, client_address)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        host = self.server.server_address[0]
        accepted_at = self.server.accepted_at.pop(self.request)
        self.open = True
        try:
            self.serve(host, accepted_at)
        finally:
            self.closing()

    def closing(self):
        """The connection counts as open no more: its last bytes are going
        out, and the client may open the next one as soon as it has them."""
        if self.open:
            self.open = False
            FLEET.closed(self.server.server_address[0])

    def serve(self, host, accepted_at):
        connection = self.request
        if TLS is not None:
            try:
                connection = TLS.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError):
                return  # a client that refuses the certificate
        root = os.path.join(ROOT, host) if FLEET_MODE else ROOT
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
                FLEET.asked(host, path, accepted_at)
                if not counted:
                    with COUNT_LOCK:
                        CONNECTIONS[0] += 1
                    counted = True
                try:
                    with open(os.path.join(root, path.lstrip("/")), "rb") as file:
                        canned = with_placeholders(file.read())
                except OSError:
                    canned = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
            keep_alive = canned.startswith(b"!keep-alive\n")
            last = not keep_alive and not canned.startswith(b"!unasked ")
            answer(connection, path, head, canned.partition(b"\n")[2] if keep_alive else canned,
                   self.closing if last else lambda: None)
            if last:
                break
        try:
            connection.shutdown(2)
        except OSError:
            pass
        connection.close()


class SilentHandler(socketserver.BaseRequestHandler):
    """Takes whatever comes and sends nothing, until the client leaves."""

    def handle(self):
        host = self.server.server_address[0]
        self.server.accepted_at.pop(self.request)
        try:
            while self.request.recv(65536):
                pass
        finally:
            FLEET.closed(host)


TLS_HANDSHAKE = b"\x16\x03"  # the record type and major version of a ClientHello
SEQUENCE_STEPS = {}
SEQUENCE_LOCK = threading.Lock()
CONNECTIONS = [0]  # connections that carried a request other than /-/connections
COUNT_LOCK = threading.Lock()
# A request on a connection accepted this soon after a 429 or 503 may have
# been sent before the client read that answer: a client on a loaded
# machine may read it a good while after it came.
PAUSE_SLACK = 0.5
# How many times the ports are drawn before a fleet gives up finding one
# free on every address.
PORT_TRIES = 20
SLOW_DOWN = re.compile(rb"HTTP/1\.1 (?:429|503) [^\r]*\r\n(?:[^\r]+\r\n)*?Retry-After: *([^\r]+)\r\n", re.I)


def with_placeholders(canned):
    def date(match):
        return email.utils.formatdate(int(time.time()) + 1 + int(match.group(1)), usegmt=True).encode()

    return re.sub(rb"\{date\+(\d+)\}", date, canned.replace(b"{port}", PORT.encode()))


@dataclass
class Host:
    connections: int = 0
    requests: int = 0
    most_at_once: int = 0
    most_before_answer: int = 0
    early: int = 0
    open: int = 0
    answered: bool = False
    pauses: list = field(default_factory=list)  # (answered at, until) of each 429 or 503 with Retry-After
    path_until: dict = field(default_factory=dict)  # the last Retry-After of each path


class Fleet:
    """What each host saw, for the figures."""

    def __init__(self):
        self.hosts = {}
        self.lock = threading.Lock()

    def opened(self, host):
        with self.lock:
            seen = self.hosts.setdefault(host, Host())
            seen.connections += 1
            seen.open += 1
            seen.most_at_once = max(seen.most_at_once, seen.open)
            if not seen.answered:
                seen.most_before_answer = max(seen.most_before_answer, seen.open)
            return time.time()

    def closed(self, host):
        with self.lock:
            self.hosts[host].open -= 1

    def asked(self, host, path, accepted_at):
        now = time.time()
        with self.lock:
            seen = self.hosts[host]
            seen.requests += 1
            early = now < seen.path_until.get(path, 0) or any(
                at + PAUSE_SLACK < accepted_at and now < until for at, until in seen.pauses)
            seen.early += early

    def sent(self, host, path, data):
        if not data:
            return
        now = time.time()
        wait = SLOW_DOWN.match(data)
        with self.lock:
            seen = self.hosts[host]
            seen.answered = True
            if wait:
                value = wait.group(1).decode("latin-1").strip()
                until = now + int(value) if value.isdigit() else email.utils.parsedate_to_datetime(value).timestamp()
                seen.pauses.append((now, until))
                seen.path_until[path] = until

    def forget(self):
        with self.lock:
            for host, seen in self.hosts.items():
                self.hosts[host] = Host(open=seen.open)

    def figures(self):
        with self.lock:
            return "".join(f"{host} {seen.connections} {seen.requests} {seen.most_at_once} "
                           f"{seen.most_before_answer} {seen.early}\n" for host, seen in sorted(self.hosts.items()))


FLEET = Fleet()


def client_left_within(connection, seconds):
    """Waits SECONDS, or less when the client closes the connection first;
    whether it did."""
    deadline = time.monotonic() + seconds
    try:
        while True:
            connection.settimeout(max(deadline - time.monotonic(), 0.001))
            if not connection.recv(65536):
                return True
    except TimeoutError:
        return False
    except OSError:  # a reset, or TLS that ended badly
        return True
    finally:
        connection.settimeout(None)


def answer(connection, path, head, canned, closing):
    """Sends the response; `closing` is called before the last bytes of one
    that the server closes the connection after."""
    host = connection.getsockname()[0]

    def send(data):
        FLEET.sent(host, path, data)
        connection.sendall(data)

    if canned.startswith(b"!silent"):
        send(canned.partition(b"\n")[2])
        while not client_left_within(connection, 3600):
            pass
    elif canned.startswith(b"!echo"):
        closing()
        send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(head) + head)
    elif canned.startswith(b"!drip "):
        directive, rest = canned.split(b"\n", 1)
        lines = rest.splitlines(keepends=True)
        for line in lines[:-1]:
            send(line)
            if client_left_within(connection, float(directive.split()[1])):
                return
        closing()
        send(lines[-1])
    elif canned.startswith(b"!repeat "):
        directive, rest = canned.split(b"\n", 1)
        send(rest)
        line = rest.splitlines(keepends=True)[-1]
        while True:
            time.sleep(float(directive.split()[1]))
            send(line)
    elif canned.startswith(b"!reset"):
        closing()
        send(canned.partition(b"\n")[2])
        # Lingering for no time makes close() abort the connection.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()
    elif canned.startswith(b"!unasked "):
        directive, rest = canned.split(b"\n", 1)
        asked, unasked = rest.split(b"!next\n", 1)
        send(asked)
        time.sleep(float(directive.split()[1]))
        send(unasked)
    elif canned.startswith(b"!sequence"):
        responses = canned.split(b"\n", 1)[1].split(b"!next\n")
        with SEQUENCE_LOCK:
            step = SEQUENCE_STEPS.get((host, path), 0)
            SEQUENCE_STEPS[(host, path)] = step + 1
        answer(connection, path, head, responses[min(step, len(responses) - 1)], closing)
    else:
        closing()
        send(canned)


def listen(hosts, silent_hosts):
    """Servers on every address, all on one port, each serving on a thread."""
    for _ in range(PORT_TRIES):
        servers = []
        try:
            for address in hosts + silent_hosts:
                handler = SilentHandler if address in silent_hosts else Handler
                port = servers[0].server_address[1] if servers else 0
                servers.append(Server((address, port), handler))
        except OSError as error:
            for server in servers:
                server.server_close()
            if error.errno != errno.EADDRINUSE:
                raise
            continue
        for server in servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        return str(servers[0].server_address[1])
    raise OSError(errno.EADDRINUSE, "no port free on every address")


parser = argparse.ArgumentParser()
parser.add_argument("root")
parser.add_argument("certificate", nargs="?")
parser.add_argument("key", nargs="?")
parser.add_argument("--ciphers")
parser.add_argument("--only", choices=[version.name for version in ssl.TLSVersion])
parser.add_argument("--hosts", nargs="+", default=[])
parser.add_argument("--silent-hosts", nargs="+", default=[])
arguments = parser.parse_args()
ROOT = arguments.root
FLEET_MODE = bool(arguments.hosts)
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
PORT = listen(arguments.hosts or ["127.0.0.1"], arguments.silent_hosts)
print(PORT, flush=True)
for command in sys.stdin.buffer:
    if command == b"figures\n":
        print(FLEET.figures(), flush=True)
    elif command == b"forget\n":
        FLEET.forget()
        with SEQUENCE_LOCK:
            SEQUENCE_STEPS.clear()
        print(flush=True)
os._exit(0)
