#!/usr/bin/env python3
"""Hashing throughput and peak memory of `daxl verify --asset`.

Prints, for one 1 GiB file made on the fly, the median wall time and throughput
of daxl beside `openssl dgst -sha256` and `sha256sum` (alternating runs on a
warm cache), then daxl's peak resident memory for a 1 GiB and a 4 GiB (sparse)
asset. Usage: bench/hash_throughput.py [path/to/daxl] [runs]
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

GIB = 1 << 30


def run(argv):
    """Wall time of one run and the child's peak RSS in KiB."""
    before = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - before
    return elapsed, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    daxl = sys.argv[1] if len(sys.argv) > 1 else "build/daxl"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        asset = os.path.join(folder, "asset.bin")
        with open(asset, "wb") as out:
            block = os.urandom(1 << 20)
            for _ in range(1024):
                out.write(block)
        record = os.path.join(folder, "record.txt")
        with open(record, "w") as out:
            out.write("Version: DAXL-1\nAsset-SHA256: 0\n")
        commands = {
            "daxl verify --asset": [daxl, "verify", record, "--asset", asset],
            "openssl dgst -sha256": ["openssl", "dgst", "-sha256", asset],
            "sha256sum": ["sha256sum", asset],
        }
        for argv in commands.values():  # warm the cache
            run(argv)
        times = {name: [] for name in commands}
        for _ in range(runs):
            for name, argv in commands.items():
                times[name].append(run(argv)[0])
        print(f"SHA-256 of a 1 GiB file, median of {runs} alternating runs, warm cache")
        reference = statistics.median(times["openssl dgst -sha256"])
        for name, values in times.items():
            median = statistics.median(values)
            print(f"  {name:22} {median * 1000:8.1f} ms  {GIB / median / 1e6:7.0f} MB/s"
                  f"  {reference / median * 100:5.1f}% of openssl")

        sparse = os.path.join(folder, "sparse.bin")
        with open(sparse, "wb") as out:
            out.truncate(4 * GIB)
        print("Peak resident memory of daxl verify --asset")
        for label, path in (("1 GiB", asset), ("4 GiB sparse", sparse)):
            _, peak, _ = run([daxl, "verify", record, "--asset", path])
            print(f"  {label:12} {peak / 1024:6.1f} MiB")


if __name__ == "__main__":
    main()
