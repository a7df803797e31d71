#!/usr/bin/env python3
"""verify-batch against hosts that misbehave, each figure beside the same list
run with --retries 0.

The hosts are a fleet on loopback addresses (daxl/testing/test_server.py
--hosts: 127.0.1.1, 127.0.1.2, ..., one port, a certificate naming them all,
given to daxl with --cacert), serving records signed with
examples/publish-record, each naming its own URL. The fleet counts, host by
host, the requests, the connections open at once, and the requests that
came before a Retry-After it asked for had passed.
  a. 64 hosts x 50 URLs: of the first answers, 10% 503 with Retry-After: 1,
     5% 429 with Retry-After: 2, 2% resets and 1% stalls (the header, then
     nothing); plus a host that never answers and one that refuses, 50 URLs
     each. Wall time, VALID and FAILED, the requests sent to live hosts
     against 1.2 x 3,200, and the connection attempts to each dead host
     (target: all live VALID, the dead FAILED, at most 5 attempts each,
     at most 45 s).
  b. one host, nginx limiting it to 20 requests a second (limit_req, 429
     without Retry-After), 200 URLs, default options: all VALID? wall time
     against 25 s; with the limit's log second by second.
  c. 1,000 good URLs, 8 on a host that never answers and 2 that drip for
     44 s, first in the list: with --unordered, the time until the 1,000
     lines are written (target 2 s), beside curl fetching the good URLs
     alone; in order, the whole run (target 50 s).
  d. peak memory of a million local requests (bench/batch_throughput.py's
     measurement; target 64 MiB).
Usage: bench/audit_faults.py [BUILD_DIR] [SCENARIOS]  (SCENARIOS: letters
among abcd, all by default)
"""
import collections
import json
import os
import random
import subprocess
import sys
import tempfile
import time

from batch_throughput import free_port, load, memory, processors, publish, start_nginx
from startup import make_tls_identity

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST_SERVER = os.path.join(ROOT, "daxl/testing/test_server.py")
LIVE_HOSTS = [f"127.0.1.{host}" for host in range(1, 65)]
SILENT_HOST = "127.0.1.65"
REFUSING_HOST = "127.0.1.66"
URLS_PER_HOST = 50
# Of the first answers in scenario a, in this order: the fault and its share.
FAULTS = (("503", 0.10), ("429", 0.05), ("reset", 0.02), ("stall", 0.01))
SEED = 28  # the same faults on the same URLs in every run
LIMITED_RATE = 20  # nginx's limit, requests a second
LIMITED_URLS = 200
GOOD_URLS = 1000
DRIP_SECONDS = 44
DEAD_URLS = 8


def ok(record):
    return b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(record) + record


def first_then_ok(first, record):
    """The fault for the first request, the record from the second on."""
    return b"!sequence\n" + first + b"!next\n" + ok(record)


FIRST_ANSWERS = {
    "503": b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\n\r\n",
    "429": b"HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nRetry-After: 2\r\n\r\n",
    "reset": b"!reset\n",
    "stall": b"!silent\nHTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n",
}


class Fleet:
    """test_server.py serving every host of the fleet, over TLS."""

    def __init__(self, folder, certificate, key):
        self.root = os.path.join(folder, "fleet")
        for host in LIVE_HOSTS:
            os.makedirs(os.path.join(self.root, host, "r"), exist_ok=True)
        self.process = subprocess.Popen(
            ["python3", TEST_SERVER, self.root, certificate, key, "--hosts", *LIVE_HOSTS, "--silent-hosts",
             SILENT_HOST], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def url(self, host, index):
        return f"https://{host}:{self.port}/r/{index}.txt"

    def path(self, host, index):
        return os.path.join(self.root, host, "r", f"{index}.txt")

    def serve(self, host, index, response):
        with open(self.path(host, index), "wb") as out:
            out.write(response)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        lines = []
        while (line := self.process.stdout.readline()) != "\n":
            lines.append(line.split())
        return lines

    def figures(self):
        names = ("connections", "requests", "most_at_once", "most_before_answer", "early")
        return {host: dict(zip(names, map(int, numbers))) for host, *numbers in self.ask("figures")}

    def close(self):
        self.process.stdin.close()
        self.process.wait()


class Run:
    """One verify-batch run, its JSON lines read as they come."""

    def __init__(self, daxl, ca, urls, options):
        listed = "".join(url + "\n" for url in urls)
        before = time.perf_counter()
        process = subprocess.Popen([daxl, "verify-batch", "--json", "--cacert", ca, *options], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        process.stdin.write(listed)
        process.stdin.close()
        self.lines, self.times = [], []
        for line in process.stdout:
            self.lines.append(json.loads(line))
            self.times.append(time.perf_counter() - before)
        self.err = process.stderr.read()
        self.status = process.wait()
        self.wall = time.perf_counter() - before

    def count(self, status, host=None):
        return sum(line["status"] == status for line in self.of(host))

    def of(self, host):
        return [line for line in self.lines if host is None or line["request"].startswith(f"https://{host}:")]

    def last_written(self, host):
        return max(at for at, line in zip(self.times, self.lines) if line in self.of(host))

    def summary(self):
        return f"{self.wall:6.1f} s, {self.count('VALID')} VALID, {self.count('FAILED')} FAILED (status {self.status})"


def side_by_side(label, runs, figure):
    print(f"  {label:46} {figure(runs[0]):>24}   {figure(runs[1]):>24}")


def run_both(daxl, ca, urls, options=(), fleet=None, before_each=None):
    """The list with the default retries, then with --retries 0; each run
    with what the fleet saw of it, when there is one."""
    runs = []
    for retries in ([], ["--retries", "0"]):
        if fleet:
            fleet.ask("forget")
        if before_each:
            before_each()
        runs.append(Run(daxl, ca, urls, [*options, *retries]))
        if fleet:
            runs[-1].figures = fleet.figures()
    print(f"  {'':46} {'default':>24}   {'--retries 0':>24}")
    return runs


def kinds(lines):
    counted = collections.Counter(line.get("error_kind", line["status"]) for line in lines)
    return ", ".join(f"{count} {kind}" for kind, count in sorted(counted.items()))


def fleet_records(daxl, folder, fleet, count_per_host):
    """Publishes a record for each of the first URLs of every live host; the
    record's bytes by (host, index)."""
    os.makedirs(os.path.join(folder, "records"), exist_ok=True)
    places = [(host, index) for host in LIVE_HOSTS for index in range(count_per_host)]
    files = {place: os.path.join(folder, "records", f"{place[0]}-{place[1]}.txt") for place in places}
    before = time.perf_counter()
    publish(daxl, folder, [(fleet.url(*place), files[place]) for place in places])
    print(f"(published {len(places)} records in {time.perf_counter() - before:.0f} s)")
    records = {}
    for place, path in files.items():
        with open(path, "rb") as source:
            records[place] = source.read()
    return records


def scenario_a(daxl, ca, fleet, records):
    print(f"a. {len(LIVE_HOSTS)} hosts x {URLS_PER_HOST} URLs with faulty first answers, a host that never answers"
          f" and one that refuses, {URLS_PER_HOST} URLs each")
    draw = random.Random(SEED)
    faults = collections.Counter()
    for (host, index), record in records.items():
        roll, fault = draw.random(), None
        for name, share in FAULTS:
            if roll < share:
                fault = name
                break
            roll -= share
        faults[fault] += 1
        fleet.serve(host, index, first_then_ok(FIRST_ANSWERS[fault], record) if fault else ok(record))
    print("  first answers: " + ", ".join(f"{count} {name or 'good'}" for name, count in sorted(
        faults.items(), key=lambda item: item[0] or "")))
    urls = [fleet.url(host, index) for index in range(URLS_PER_HOST)
            for host in [*LIVE_HOSTS, SILENT_HOST, REFUSING_HOST]]
    runs = run_both(daxl, ca, urls, fleet=fleet)
    live = len(LIVE_HOSTS) * URLS_PER_HOST

    def live_figure(name, combine=sum):
        return lambda run: combine(seen[name] for host, seen in run.figures.items() if host in LIVE_HOSTS)

    side_by_side("wall time, VALID and FAILED", runs, Run.summary)
    side_by_side("live hosts' requests VALID (of 3,200)", runs,
                 lambda run: sum(run.count("VALID", host) for host in LIVE_HOSTS))
    side_by_side(f"requests sent to live hosts (at most {1.2 * live:.0f})", runs, live_figure("requests"))
    side_by_side("requests before a Retry-After passed", runs, live_figure("early"))
    side_by_side("most connections to a host at once (cap 8)", runs, live_figure("most_at_once", max))
    side_by_side("the same before it first answered (cap 2)", runs, live_figure("most_before_answer", max))
    for host, name in ((SILENT_HOST, "never answers"), (REFUSING_HOST, "refuses")):
        side_by_side(f"host that {name}: its 50 lines", runs, lambda run, host=host: kinds(run.of(host)))
        side_by_side("  connection attempts, as daxl counts them", runs,
                     lambda run, host=host: sum(line["attempts"] for line in run.of(host)))
        side_by_side("  its last line written after", runs, lambda run, host=host: f"{run.last_written(host):.1f} s")
    side_by_side("never-answering host's connections, as it counts", runs,
                 lambda run: run.figures.get(SILENT_HOST, {}).get("connections", 0))
    print("  (target: every live request VALID, at most 5 attempts a dead host, at most 45 s)")


def scenario_b(daxl, folder, ca, certificate, key):
    print(f"b. one host limited by nginx to {LIMITED_RATE} requests a second (limit_req, 429 without Retry-After),"
          f" {LIMITED_URLS} URLs, default options")
    limited = os.path.join(folder, "limited")
    os.makedirs(os.path.join(limited, "www", "r"))
    port = free_port()
    urls = [f"https://127.0.0.1:{port}/r/{index}.txt" for index in range(LIMITED_URLS)]
    publish(daxl, limited, [(url, os.path.join(limited, "www", "r", f"{index}.txt")) for index, url in enumerate(urls)])
    timed = os.path.join(limited, "timed.log")
    extra = (f"limit_req_zone $server_port zone=limited:1m rate={LIMITED_RATE}r/s; limit_req zone=limited;"
             f" limit_req_status 429; log_format timed '$msec $status'; access_log {timed} timed;")
    nginx, _ = start_nginx(limited, port, certificate, key, extra)
    offsets = []
    try:
        runs = run_both(daxl, ca, urls, before_each=lambda: offsets.append(os.path.getsize(timed)
                                                                           if os.path.exists(timed) else 0))
    finally:
        nginx.terminate()
        nginx.wait()
    side_by_side("wall time, VALID and FAILED", runs, Run.summary)
    side_by_side("all VALID?", runs, lambda run: "yes" if run.count("VALID") == LIMITED_URLS else "no")
    print(f"  (target: all VALID within 25 s; the limit allows {LIMITED_URLS / LIMITED_RATE:.0f} s)")
    with open(timed) as log:
        answered = log.read()
    for run, begin, end in zip(runs, offsets, [*offsets[1:], len(answered)]):
        answers = [line.split() for line in answered[begin:end].splitlines()]
        start = float(answers[0][0])
        seconds = collections.defaultdict(collections.Counter)
        for at, status in answers:
            seconds[int(float(at) - start)][status] += 1
        print(f"  {'default' if run is runs[0] else '--retries 0'}, nginx's answers second by second, 200/429:")
        print("   " + " ".join(f"{second}:{seconds[second]['200']}/{seconds[second]['429']}"
                               for second in range(max(seconds) + 1)))


def scenario_c(daxl, ca, fleet, records):
    print(f"c. {GOOD_URLS} good URLs, {DEAD_URLS} on a host that never answers and 2 that drip for"
          f" {DRIP_SECONDS} s, first in the list")
    places = sorted(records, key=lambda place: (place[1], place[0]))
    dripping, good = places[:2], places[2:2 + GOOD_URLS]
    for place in good:
        fleet.serve(*place, ok(records[place]))
    for place in dripping:
        response = ok(records[place])
        lines = response.count(b"\n") + 1
        fleet.serve(*place, b"!drip %.2f\n" % (DRIP_SECONDS / (lines - 1)) + response)
    urls = ([fleet.url(*place) for place in dripping] + [fleet.url(SILENT_HOST, index) for index in range(DEAD_URLS)]
            + [fleet.url(*place) for place in good])
    good_urls = {fleet.url(*place) for place in good}

    def good_written(run):
        times = [t for t, line in zip(run.times, run.lines) if line["request"] in good_urls]
        return f"{max(times):.2f} s" if len(times) == GOOD_URLS else f"only {len(times)}"

    # What the fleet itself allows: the good URLs alone, fetched by curl.
    config = os.path.join(fleet.root, "curl.config")
    with open(config, "w") as out:
        out.writelines(f'url = "{fleet.url(*place)}"\noutput = "/dev/null"\n' for place in good)
    before = time.perf_counter()
    subprocess.run(["curl", "--parallel", "--parallel-max", "64", "--cacert", ca, "-s", "-K", config],
                   stderr=subprocess.DEVNULL, check=False)
    print(f"  the {GOOD_URLS} good URLs alone, curl --parallel --parallel-max 64: {time.perf_counter() - before:.2f} s")
    for options, label in ((["--unordered"], "--unordered"), ([], "in order")):
        print(f"  {label}:")
        runs = run_both(daxl, ca, urls, options, fleet=fleet)
        side_by_side(f"the {GOOD_URLS} good lines written after", runs, good_written)
        side_by_side("whole run: wall time, VALID and FAILED", runs, Run.summary)
        side_by_side("the 10 others", runs,
                     lambda run: kinds([line for line in run.lines if line["request"] not in good_urls]))
    print("  (target: with --unordered the good lines within 2 s; in order the run within 50 s)")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    scenarios = sys.argv[2] if len(sys.argv) > 2 else "abcd"
    daxl = os.path.join(build, "daxl")
    print(f"before: {load()}, {processors()} processors")
    with tempfile.TemporaryDirectory() as folder:
        names = ",".join(f"IP:{host}" for host in ["127.0.0.1", *LIVE_HOSTS, SILENT_HOST, REFUSING_HOST])
        ca, certificate, key = make_tls_identity(folder, names)
        if "a" in scenarios or "c" in scenarios:
            fleet = Fleet(folder, certificate, key)
            try:
                per_host = URLS_PER_HOST if "a" in scenarios else -(-(GOOD_URLS + 2) // len(LIVE_HOSTS))
                records = fleet_records(daxl, folder, fleet, per_host)
                if "a" in scenarios:
                    scenario_a(daxl, ca, fleet, records)
                if "c" in scenarios:
                    scenario_c(daxl, ca, fleet, records)
            finally:
                fleet.close()
        if "b" in scenarios:
            scenario_b(daxl, folder, ca, certificate, key)
        if "d" in scenarios:
            print("d. ", end="")
            memory(daxl, folder)
    print(f"after: {load()}")


if __name__ == "__main__":
    main()
