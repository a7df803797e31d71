#!/usr/bin/env python3
"""Hashing throughput and peak memory of `daxl verify --asset`.

Prints, for one 1 GiB file made on the fly, the median wall time (start-up
included) and throughput of daxl beside `openssl dgst -sha256` and
`sha256sum`, alternating runs on a warm cache, and the single-core limit of
SHA-256 on data already in memory (`openssl speed -evp sha256`, measured in
every round), with daxl's ratio to each; then cold reads (the file evicted
from the page cache) beside `cat`, and daxl's peak resident memory for a 1 GiB
and a 4 GiB (sparse) asset. Usage: bench/hash_throughput.py [path/to/daxl] [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from peak_memory import peak_rss_kib

GIB = 1 << 30
LIMIT_COMMAND = ["openssl", "speed", "-elapsed", "-evp", "sha256", "-bytes", "262144", "-seconds", "1", "-mr"]

QUIET = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
         (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]


def wall_time(argv):
    before = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=QUIET)
    os.waitpid(pid, 0)
    return time.perf_counter() - before


def single_core_limit():
    """SHA-256 bytes per second of one core on data in memory."""
    out = subprocess.run(LIMIT_COMMAND, capture_output=True, text=True, check=True).stdout
    line = next(line for line in out.splitlines() if line.startswith("+F:"))
    return float(line.rsplit(":", 1)[1])


def evict(path):
    with open(path, "rb") as file:
        os.posix_fadvise(file.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)


def load():
    return "load average " + ", ".join(f"{value:.2f}" for value in os.getloadavg())


def main():
    daxl = sys.argv[1] if len(sys.argv) > 1 else "build/daxl"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        asset = os.path.join(folder, "asset.bin")
        with open(asset, "wb") as out:
            block = os.urandom(1 << 20)
            for _ in range(1024):
                out.write(block)
            os.fsync(out.fileno())  # written back, so that it can be evicted for the cold runs
        record = os.path.join(folder, "record.txt")
        with open(record, "w") as out:
            out.write("Version: DAXL-1\nAsset-SHA256: 0\n")
        daxl_command = [daxl, "verify", record, "--asset", asset]
        commands = {
            "daxl verify --asset": daxl_command,
            "openssl dgst -sha256": ["openssl", "dgst", "-sha256", asset],
            "sha256sum": ["sha256sum", asset],
        }

        print(f"before: {load()}")
        for argv in commands.values():  # warm the cache
            wall_time(argv)
        times = {name: [] for name in commands}
        limits = []
        for _ in range(runs):
            for name, argv in commands.items():
                times[name].append(wall_time(argv))
            limits.append(single_core_limit())
        limit = statistics.median(limits)
        daxl_time = statistics.median(times["daxl verify --asset"])
        dgst_time = statistics.median(times["openssl dgst -sha256"])
        print(f"SHA-256 of a 1 GiB file, median of {runs} alternating runs, warm cache, start-up included")
        for name, values in times.items():
            median = statistics.median(values)
            print(f"  {name:22} {median * 1000:8.1f} ms  {GIB / median / 1e6:7.0f} MB/s")
        print(f"  single-core limit      {GIB / limit * 1000:8.1f} ms  {limit / 1e6:7.0f} MB/s"
              f"  ({' '.join(LIMIT_COMMAND[:-3])}, median of {runs})")
        print(f"  daxl: {GIB / daxl_time / limit:.3f} of the single-core limit,"
              f" {dgst_time / daxl_time:.2f} times the speed of openssl dgst")

        print("Cold reads (the file evicted from the page cache before each run), median of 3")
        for name, argv in (("cat FILE > /dev/null", ["cat", asset]), ("daxl verify --asset", daxl_command)):
            cold = []
            for _ in range(3):
                evict(asset)
                cold.append(wall_time(argv))
            median = statistics.median(cold)
            print(f"  {name:22} {median * 1000:8.1f} ms  {GIB / median / 1e6:7.0f} MB/s")

        sparse = os.path.join(folder, "sparse.bin")
        with open(sparse, "wb") as out:
            out.truncate(4 * GIB)
        print("Peak resident memory of daxl verify --asset (GNU time)")
        for label, path in (("1 GiB", asset), ("4 GiB sparse", sparse)):
            peak, _ = peak_rss_kib([daxl, "verify", record, "--asset", path])
            print(f"  {label:12} {peak / 1024:6.1f} MiB")
        print(f"after: {load()}")


if __name__ == "__main__":
    main()
