#!/usr/bin/env python3
"""Throughput and memory of `daxl verify-batch` beside the limits of the machine.

Each figure is the median of ROUNDS rounds that alternate the reference and
daxl, printed as a ratio:
  1. local records without assets (a few signed records listed over and
     over): records per second with the default --jobs against the machine's
     Ed25519 verification limit as libsodium computes it, which daxl uses
     (bench/sodium_verify_speed.cpp, compiled here, checking one signature in a
     loop for 3 seconds), and beside it as OpenSSL computes it (`openssl speed
     -elapsed -seconds 3 ed25519`), each run once per available processor at
     the same time, their rates added; then `xargs -P N -n 1 daxl verify` over
     the same list;
  2. two 1 GiB assets in one batch against the single-core SHA-256 limit that
     bench/hash_throughput.py measures;
  3. peak resident memory (GNU time) for a thousand and a million local
     requests;
  4. 1,000 records fetched over HTTPS from a local nginx with HTTP/2 (signed
     with examples/publish-record, each naming its own URL) against
     `curl --parallel --parallel-max 16` fetching the same URLs plus 1,000
     signature checks at libsodium's Ed25519 limit, and the connections nginx
     logged.
Usage: bench/batch_throughput.py [BUILD_DIR] [ROUNDS]
"""
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from hash_throughput import single_core_limit
from peak_memory import peak_rss_kib
from startup import make_tls_identity

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = os.path.join(ROOT, "testdata/samples")
GIB = 1 << 30
LOCAL_REQUESTS = 10000
URL_RECORDS = 1000
ED25519_LIMIT = ["openssl", "speed", "-elapsed", "-seconds", "3", "-mr", "ed25519"]
SODIUM_SPEED = os.path.join(ROOT, "bench/sodium_verify_speed.cpp")
SODIUM_SECONDS = "3"
NGINX_CONFIG = os.path.join(ROOT, "daxl/testing/nginx.conf")


def processors():
    return len(os.sched_getaffinity(0))


def wall_time(argv, stdin=None):
    """Seconds from start to exit, output discarded."""
    with open(stdin or os.devnull, "rb") as source:
        before = time.perf_counter()
        subprocess.run(argv, stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return time.perf_counter() - before


def ed25519_limit():
    """Ed25519 verifications per second of every available processor at once."""
    runs = [subprocess.Popen(ED25519_LIMIT, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            for _ in range(processors())]
    total = 0.0
    for run in runs:
        out, _ = run.communicate()
        line = next(line for line in out.splitlines() if line.startswith("+F6:"))
        total += float(line.split(":")[5])
    return total


def sodium_speed_program(folder):
    """bench/sodium_verify_speed.cpp compiled into `folder`."""
    program = os.path.join(folder, "sodium_verify_speed")
    subprocess.run(["g++", "-O2", SODIUM_SPEED, "-lsodium", "-o", program], check=True)
    return program


def sodium_limit(program):
    """libsodium's Ed25519 verifications per second of every available processor at once."""
    runs = [subprocess.Popen([program, SODIUM_SECONDS], stdout=subprocess.PIPE, text=True)
            for _ in range(processors())]
    return sum(float(run.communicate()[0]) for run in runs)


def load():
    return "load average " + ", ".join(f"{value:.2f}" for value in os.getloadavg())


def write_list(path, lines):
    with open(path, "w") as out:
        out.writelines(line + "\n" for line in lines)
    return path


def local_records(daxl, folder, rounds):
    records = [os.path.join(folder, f"record-{i}.txt") for i in range(4)]
    for record in records:
        with open(os.path.join(SAMPLES, "valid.txt")) as source, open(record, "w") as out:
            out.write(source.read())
    listed = write_list(os.path.join(folder, "local.list"), (records[i % 4] for i in range(LOCAL_REQUESTS)))
    sodium = sodium_speed_program(folder)
    sodium_limits, openssl_limits, batch, xargs = [], [], [], []
    for _ in range(rounds):
        sodium_limits.append(sodium_limit(sodium))
        openssl_limits.append(ed25519_limit())
        batch.append(wall_time([daxl, "verify-batch", listed]))
        xargs.append(wall_time(["xargs", "-P", str(processors()), "-n", "1", daxl, "verify"], listed))
    limit = statistics.median(sodium_limits)
    openssl_limit = statistics.median(openssl_limits)
    batch_rate = LOCAL_REQUESTS / statistics.median(batch)
    xargs_rate = LOCAL_REQUESTS / statistics.median(xargs)
    print(f"Local records without assets, {LOCAL_REQUESTS} requests, median of {rounds} alternating rounds")
    print(f"  Ed25519 limit, libsodium ({processors()} x sodium_verify_speed {SODIUM_SECONDS})"
          f" {limit:9.0f} verifications/s")
    print(f"  Ed25519 limit, OpenSSL ({processors()} x {' '.join(ED25519_LIMIT[:-2])})"
          f" {openssl_limit:9.0f} verifications/s")
    print(f"  daxl verify-batch (--jobs {processors()})        {batch_rate:9.0f} records/s"
          f"  {batch_rate / limit:.2f} of libsodium's limit (target 0.75),"
          f" {batch_rate / openssl_limit:.2f} of OpenSSL's")
    print(f"  xargs -P {processors()} -n 1 daxl verify           {xargs_rate:9.0f} records/s"
          f"  {xargs_rate / batch_rate:.3f} of verify-batch")
    return limit


def assets(daxl, folder, rounds):
    listed = []
    for i in range(2):
        asset = os.path.join(folder, f"asset-{i}.bin")
        with open(asset, "wb") as out:
            block = os.urandom(1 << 20)
            for _ in range(1024):
                out.write(block)
        listed.append(f'{{"record":"{os.path.join(SAMPLES, "valid.txt")}","asset":"{asset}"}}')
    listed = write_list(os.path.join(folder, "assets.list"), listed)
    wall_time([daxl, "verify-batch", listed])  # warm the cache
    limits, batch = [], []
    for _ in range(rounds):
        limits.append(single_core_limit())
        batch.append(wall_time([daxl, "verify-batch", listed]))
    limit = statistics.median(limits)
    rate = 2 * GIB / statistics.median(batch)
    print(f"Two 1 GiB assets in one batch, median of {rounds} alternating rounds, warm cache")
    print(f"  single-core SHA-256 limit          {limit / 1e6:7.0f} MB/s")
    print(f"  daxl verify-batch (--jobs {processors()})      {rate / 1e6:7.0f} MB/s"
          f"  {rate / limit:.2f} times the single-core limit (target 1.6)")


def memory(daxl, folder):
    record = os.path.join(SAMPLES, "valid.txt")
    print("Peak resident memory of daxl verify-batch (GNU time), default --jobs, the same few records over and over")
    for count, label in ((1000, "a thousand"), (1000000, "a million")):
        listed = write_list(os.path.join(folder, "memory.list"), (record for _ in range(count)))
        peak, status = peak_rss_kib([daxl, "verify-batch", listed])
        print(f"  {label:10} requests {peak / 1024:6.1f} MiB (status {status}; target: at most 64 MiB)")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def publish(daxl, folder, records):
    """Signed records, each naming its own URL: `records` holds pairs of a
    URL and the file its record is written to. The key and the asset are
    made in the folder."""
    key = os.path.join(folder, "publisher.pem")
    asset = os.path.join(folder, "asset.bin")
    with open(asset, "wb") as out:
        out.write(b"asset")
    environment = dict(os.environ, PATH=os.path.dirname(daxl) + ":" + os.environ["PATH"])
    if not os.path.exists(key):
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", key], check=True, capture_output=True)
    jobs = []
    for index, (url, path) in enumerate(records):
        with open(path, "wb") as out:
            jobs.append(subprocess.Popen(
                [os.path.join(ROOT, "examples/publish-record"), "--key", key, "--canonical", url, "--publisher",
                 "Bench Publisher", "--type", "dataset", "--asset-id", f"bench-{index}", "--asset", asset,
                 "--evidence", "offline"], stdout=out, stderr=subprocess.DEVNULL, env=environment))
        if len(jobs) == processors() * 2 or index == len(records) - 1:
            for job in jobs:
                job.wait()
            jobs = []


def connections_since(log, offset):
    """Connections that carried a request since `offset`: each log line begins with its connection's number."""
    with open(log) as lines:
        lines.seek(offset)
        return len({line.split()[0] for line in lines if line.strip()})


def nginx_config(**values):
    """The shared template, each @NAME@ replaced by the value of name."""
    with open(NGINX_CONFIG) as template:
        config = template.read()
    for name, value in values.items():
        config = config.replace(f"@{name.upper()}@", str(value))
    return config


def start_nginx(folder, port, certificate, key, extra=""):
    """nginx serving the folder's www/ on 127.0.0.1:PORT, from the shared
    template with `extra` in its http block, and the path of its access log."""
    os.makedirs(os.path.join(folder, "temp"), exist_ok=True)
    config = os.path.join(folder, "nginx.conf")
    with open(config, "w") as out:
        out.write(nginx_config(user="user root;" if os.geteuid() == 0 else "", folder=folder, port=port,
                               certificate=certificate, key=key, extra=extra))
    nginx = subprocess.Popen(["/usr/sbin/nginx", "-p", folder, "-c", config, "-e", os.path.join(folder, "error.log")])
    log = os.path.join(folder, "access.log")
    for _ in range(100):
        if os.path.exists(log):
            break
        time.sleep(0.05)
    return nginx, log


def https(daxl, folder, rounds, ed25519):
    certificate_authority, certificate, key = make_tls_identity(folder)
    port = free_port()
    os.makedirs(os.path.join(folder, "www", "r"))
    urls = [f"https://127.0.0.1:{port}/r/{index}.txt" for index in range(URL_RECORDS)]
    publish(daxl, folder, [(url, os.path.join(folder, "www", "r", f"{index}.txt")) for index, url in enumerate(urls)])
    nginx, log = start_nginx(folder, port, certificate, key)
    listed = write_list(os.path.join(folder, "urls.list"), urls)
    curl_config = os.path.join(folder, "curl.config")
    with open(curl_config, "w") as out:
        for url in urls:
            out.write(f'url = "{url}"\noutput = "/dev/null"\n')
    curl = ["curl", "--parallel", "--parallel-max", "16", "--http2", "--cacert", certificate_authority, "-s",
            "-K", curl_config]
    daxl_command = [daxl, "verify-batch", "--cacert", certificate_authority, listed]
    check = subprocess.run(daxl_command, capture_output=True, text=True, check=False)
    try:
        curl_times, daxl_times, curl_connections, daxl_connections = [], [], [], []
        for _ in range(rounds):
            offset = os.path.getsize(log)
            curl_times.append(wall_time(curl))
            curl_connections.append(connections_since(log, offset))
            offset = os.path.getsize(log)
            daxl_times.append(wall_time(daxl_command))
            daxl_connections.append(connections_since(log, offset))
    finally:
        nginx.terminate()
        nginx.wait()
    curl_time = statistics.median(curl_times)
    daxl_time = statistics.median(daxl_times)
    bound = 1.1 * (curl_time + URL_RECORDS / ed25519)
    print(f"{URL_RECORDS} records over HTTPS from a local nginx with HTTP/2, median of {rounds} alternating rounds")
    valid = sum(line.startswith("VALID ") for line in check.stdout.splitlines())
    print(f"  first run: status {check.returncode}, {valid} VALID of {URL_RECORDS};"
          f" {check.stderr.strip().splitlines()[0] if check.stderr.strip() else ''}")
    print(f"  curl --parallel --parallel-max 16 {curl_time * 1000:7.1f} ms, {statistics.median(curl_connections):.0f}"
          f" connections")
    print(f"  daxl verify-batch                 {daxl_time * 1000:7.1f} ms, {statistics.median(daxl_connections):.0f}"
          f" connections (at most 8)")
    print(f"  bound 1.1 x (curl + {URL_RECORDS} / libsodium's Ed25519 limit) {bound * 1000:7.1f} ms:"
          f" daxl takes {daxl_time / bound:.2f} of it")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    daxl = os.path.join(build, "daxl")
    print(f"before: {load()}, {processors()} processors")
    with tempfile.TemporaryDirectory() as folder:
        ed25519 = local_records(daxl, folder, rounds)
        assets(daxl, folder, rounds)
        memory(daxl, folder)
        https(daxl, folder, rounds, ed25519)
    print(f"after: {load()}")


if __name__ == "__main__":
    main()
