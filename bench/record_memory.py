#!/usr/bin/env python3
"""Peak resident memory of `daxl verify` on large record files, beside each file's size.

Usage: bench/record_memory.py [path/to/daxl]
"""
import os
import sys
import tempfile

MIB = 1 << 20

QUIET = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
         (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]


def peak_rss_kib(argv):
    # posix_spawn, not fork: a forked child would count the parent's pages as its own.
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=QUIET)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def write_chunks(path, chunks):
    """Writes the file piece by piece: this process must stay small, because a
    spawned child starts out sharing its memory and counts it in its peak."""
    size = 0
    with open(path, "wb") as out:
        for chunk in chunks:
            out.write(chunk)
            size += len(chunk)
    return size


def main():
    daxl = sys.argv[1] if len(sys.argv) > 1 else "build/daxl"
    cases = {
        "100 MB of distinct lines (.txt)": (
            "lines.txt",
            lambda: ("".join(f"Field-{i}: value {i}\n" for i in range(j, j + 100_000)).encode()
                     for j in range(0, 5_000_000, 100_000))),
        "100 MB of one repeated line (.txt)": ("repeat.txt", lambda: (b"Publisher: p\n" * 100_000 for _ in range(80))),
        "50 MB JSON string (.json)": (
            "string.json", lambda: [b'{"evidence": "'] + [b"x" * MIB] * 50 + [b'"}']),
    }
    with tempfile.TemporaryDirectory() as folder:
        print("Peak resident memory of daxl verify on large records")
        for label, (name, chunks) in cases.items():
            path = os.path.join(folder, name)
            size = write_chunks(path, chunks())
            peak = peak_rss_kib([daxl, "verify", path]) * 1024
            print(f"  {label:36} file {size / MIB:6.1f} MiB  peak {peak / MIB:7.1f} MiB"
                  f"  ({peak / size:.1f} x the file)")


if __name__ == "__main__":
    main()
