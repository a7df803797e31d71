#!/usr/bin/env python3
"""What a large trust file costs one `daxl verify`, beside ssh-keygen.

Makes a signed record with examples/publish-record and a trust file of
ENTRIES entries (the record's publisher among them, the others with keys of
their own), and an allowed-signers file of as many lines for `ssh-keygen -Y
verify` with a file signed by an SSH Ed25519 key. Runs, alternating, ROUNDS
times: daxl with the trust file, ssh-keygen with the allowed signers, `wc -l`
on the trust file (what reading it and looking at every byte costs, process
start included), daxl without the trust file (the rest of a verify) and
daxl with it but with transparent huge pages off (as where the system has
none); prints the median wall time of each and the ratios to ssh-keygen.
Then times `verify-batch --trust` over BATCH_RECORDS local requests (the
record listed over and over) against the machine's Ed25519 limit, as
bench/batch_throughput.py measures it, median of 3 alternating rounds.
Usage: bench/trust_file.py [BUILD_DIR] [ENTRIES] [ROUNDS]
"""
import base64
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from batch_throughput import ed25519_limit, write_list

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PUBLISHER = "Bench Publisher"
BATCH_RECORDS = 100_000
BATCH_ROUNDS = 3
PR_SET_THP_DISABLE = 41


def run(*argv, **options):
    return subprocess.run(list(argv), check=True, capture_output=True, **options)


def without_huge_pages():
    """In the child: transparent huge pages off, as on a system that has none."""
    if ctypes.CDLL(None).prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        raise OSError("prctl(PR_SET_THP_DISABLE) failed")


def wall_time(argv, stdin=None, preexec_fn=None):
    with open(stdin or os.devnull, "rb") as source:
        before = time.perf_counter()
        result = subprocess.run(argv, stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                preexec_fn=preexec_fn)
        elapsed = time.perf_counter() - before
    if result.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {result.returncode}")
    return elapsed


def daxl_case(folder, daxl, entries):
    asset = os.path.join(folder, "asset.bin")
    with open(asset, "wb") as out:
        out.write(b"bench asset\n")
    env = dict(os.environ, PATH=os.path.dirname(daxl) + os.pathsep + os.environ["PATH"])
    made = run(os.path.join(ROOT, "examples/publish-record"), "--key", os.path.join(folder, "publisher.pem"),
               "--canonical", "https://records.example/bench.txt", "--publisher", PUBLISHER, "--type", "model",
               "--asset-id", "bench", "--asset", asset, "--evidence", "bench", env=env)
    record = os.path.join(folder, "record.txt")
    with open(record, "wb") as out:
        out.write(made.stdout)
    key = next(line.split(b": ", 1)[1].decode() for line in made.stdout.splitlines()
               if line.startswith(b"public-key: "))
    trust = os.path.join(folder, "trust.txt")
    with open(trust, "w") as out:
        for number in range(entries - 1):
            fake = base64.b64encode(number.to_bytes(32, "big")).decode()
            out.write(f"publisher: Publisher {number}\nkey: {fake}\n\n")
        out.write(f"publisher: {PUBLISHER}\nkey: {key}\n")
    return [daxl, "verify", "-q", record, "--trust", trust], record, trust


def ssh_case(folder, entries):
    key = os.path.join(folder, "ssh_key")
    run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "bench", "-f", key)
    with open(key + ".pub") as public:
        kind, blob = public.read().split()[:2]
    data = os.path.join(folder, "data.txt")
    with open(data, "w") as out:
        out.write("bench data\n")
    run("ssh-keygen", "-Y", "sign", "-q", "-f", key, "-n", "file", data)
    signers = os.path.join(folder, "allowed_signers")
    with open(signers, "w") as out:
        for number in range(entries - 1):
            out.write(f"signer{number}@bench {kind} {blob}\n")
        out.write(f"publisher@bench {kind} {blob}\n")
    argv = ["ssh-keygen", "-Y", "verify", "-f", signers, "-I", "publisher@bench", "-n", "file", "-s", data + ".sig"]
    return argv, data


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    if not shutil.which("ssh-keygen"):
        sys.exit("ssh-keygen is missing: scripts/setup installs openssh-client")
    daxl = os.path.abspath(os.path.join(build, "daxl"))
    with tempfile.TemporaryDirectory() as folder:
        daxl_argv, record, trust = daxl_case(folder, daxl, entries)
        ssh_argv, ssh_input = ssh_case(folder, entries)
        cases = {
            "daxl verify --trust": (daxl_argv, None, None),
            "ssh-keygen -Y verify": (ssh_argv, ssh_input, None),
            "wc -l on the trust file": (["wc", "-l", trust], None, None),
            "daxl verify, no --trust": ([arg for arg in daxl_argv if arg not in ("--trust", trust)], None, None),
            "daxl, no huge pages": (daxl_argv, None, without_huge_pages),
        }
        times = {name: [] for name in cases}
        for _ in range(max(rounds, 3)):
            for name, (argv, stdin, preexec_fn) in cases.items():
                times[name].append(wall_time(argv, stdin, preexec_fn))
        median = {name: statistics.median(times[name]) for name in cases}
        ssh = median["ssh-keygen -Y verify"]
        print(f"{entries} entries ({os.path.getsize(trust) / 1e6:.1f} MB), median of {max(rounds, 3)} alternating rounds")
        for name in cases:
            print(f"  {name:26s} {median[name] * 1000:8.2f} ms  {median[name] / ssh:5.2f} of ssh-keygen")
        print(f"  ratio daxl / ssh-keygen    {median['daxl verify --trust'] / ssh:8.2f} (target: at most 1.0)")
        batch(daxl, folder, record, trust)


def batch(daxl, folder, record, trust):
    listed = write_list(os.path.join(folder, "batch.list"), [record] * BATCH_RECORDS)
    argv = [daxl, "verify-batch", "--trust", trust, listed]
    limits, rates = [], []
    for _ in range(BATCH_ROUNDS):
        limits.append(ed25519_limit())
        rates.append(BATCH_RECORDS / wall_time(argv))
    limit, rate = statistics.median(limits), statistics.median(rates)
    print(f"{BATCH_RECORDS} local records in one batch with that trust file, median of {BATCH_ROUNDS} alternating rounds")
    print(f"  Ed25519 limit, every processor   {limit:9.0f} verifications/s")
    print(f"  daxl verify-batch --trust        {rate:9.0f} records/s  {rate / limit:.2f} of the limit (target 0.7)")


if __name__ == "__main__":
    main()
