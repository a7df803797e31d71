#!/usr/bin/env python3
"""Peak resident memory of `daxl verify` and `daxl inspect` on records at the
1 MiB bound, beside each file's size; then of `daxl verify-batch --json` over
255 requests naming one such record, with the default --jobs and with
--jobs 64.

Usage: bench/record_memory.py [path/to/daxl]
"""
import os
import sys
import tempfile

from peak_memory import peak_rss_kib

MIB = 1 << 20
BOUND = MIB  # the most bytes a record may have
REQUESTS = 255  # in one verify-batch: far more than its bound of bytes holds at once


def up_to_bound(pieces):
    """Joins pieces while the result stays within the bound."""
    out, size = [], 0
    for piece in pieces:
        if size + len(piece) > BOUND:
            break
        out.append(piece)
        size += len(piece)
    return b"".join(out)


def many_members(n=BOUND):
    return (f'"m{i}":"",'.encode() for i in range(n))


def main():
    daxl = sys.argv[1] if len(sys.argv) > 1 else "build/daxl"
    cases = {
        "distinct short lines (.txt)": ("lines.txt", up_to_bound(f"f{i}:v\n".encode() for i in range(BOUND))),
        "distinct empty fields (.txt)": ("empty.txt", up_to_bound(f"{i}:\n".encode() for i in range(BOUND))),
        "one repeated line (.txt)": ("repeat.txt", up_to_bound(b"Publisher: p\n" for _ in range(BOUND))),
        "JSON, one long string (.json)": (
            "string.json", b'{"evidence": "' + b"x" * (BOUND - 16) + b'"}'),
        "JSON, many short members (.json)": (
            "members.json", b"{" + up_to_bound(many_members())[:BOUND - 2].rsplit(b",", 1)[0] + b"}"),
        "JSON, members with escapes (.json)": (
            "escapes.json",
            b"{" + up_to_bound(f'"{i}":"\\u0001",'.encode() for i in range(BOUND))[:BOUND - 2].rsplit(b",", 1)[0]
            + b"}"),
    }
    with tempfile.TemporaryDirectory() as folder:
        print(f"Peak resident memory on records at the bound ({BOUND} bytes)")
        for label, (name, data) in cases.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(data)
            for command in ("verify", "inspect"):
                peak, status = peak_rss_kib([daxl, command, path])
                print(f"  {command:7} {label:36} file {len(data) / MIB:5.2f} MiB  peak {peak / 1024:6.1f} MiB"
                      f"  (status {status})")
        # A DAXL-ID of control characters gives the largest JSON line, each escaped.
        controls = b"DAXL-ID: " + b"\x01" * (BOUND - 10) + b"\n"
        with open(os.path.join(folder, "controls.txt"), "wb") as out:
            out.write(controls)
        batch_cases = {**cases, "a DAXL-ID of U+0001 only (.txt)": ("controls.txt", controls)}
        print(f"Peak resident memory of verify-batch --json, {REQUESTS} requests naming one record at the bound")
        listed = os.path.join(folder, "list")
        for label, (name, _) in batch_cases.items():
            with open(listed, "w") as out:
                out.writelines(os.path.join(folder, name) + "\n" for _ in range(REQUESTS))
            for jobs in ([], ["--jobs", "64"]):
                peak, status = peak_rss_kib([daxl, "verify-batch", "--json", *jobs, listed])
                print(f"  {' '.join(jobs) or 'default --jobs':14} {label:36} peak {peak / 1024:6.1f} MiB"
                      f"  (status {status})")


if __name__ == "__main__":
    main()
