#!/usr/bin/env python3
"""Start-up cost of daxl's commands beside a minimal C++ program.

Runs, alternating and many times over, a dynamically linked C++ program that
only prints a line, `daxl verify` on a small signed record, `daxl id`,
`daxl self-test` and `daxl verify-url` against a local HTTPS server (an
installed copy of daxl that trusts a throw-away CA), each through
posix_spawn, and prints the median wall time of each and its ratio to the
minimal program. Usage: bench/startup.py [BUILD_DIR] [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUIET = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
         (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
OPENSSL_CONFIG = """[req]
distinguished_name = name
[name]
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
[server]
basicConstraints = critical,CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = {subject_alt_name}
"""


def wall_time(argv):
    before = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=QUIET)
    os.waitpid(pid, 0)
    return time.perf_counter() - before


def make_tls_identity(folder, subject_alt_name="IP:127.0.0.1"):
    """A throw-away CA, and a server certificate it issued for the subject
    alternative name ("IP:127.0.1.1,IP:127.0.1.2"), with the server's key."""
    config = os.path.join(folder, "openssl.cnf")
    with open(config, "w") as out:
        out.write(OPENSSL_CONFIG.format(subject_alt_name=subject_alt_name))
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-config", config]
    ca, ca_key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca.key")
    run("req", "-x509", *key, "-extensions", "authority", "-subj", "/CN=bench CA", "-days", "1",
        "-keyout", ca_key, "-out", ca)
    server, server_key, request = (os.path.join(folder, name) for name in ("server.pem", "server.key", "csr"))
    run("req", "-new", *key, "-subj", "/CN=127.0.0.1", "-keyout", server_key, "-out", request)
    run("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-set_serial", "1", "-days", "1",
        "-extfile", config, "-extensions", "server", "-out", server)
    return ca, server, server_key


def install_trusting(build, prefix, ca):
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
    roots = os.path.join(prefix, "share/daxl/trusted-roots.pem")
    shutil.copy(ca, roots)
    subprocess.run([os.path.join(ROOT, "scripts/hash-roots"), roots, os.path.join(prefix, "share/daxl/trusted-roots.d")],
                   check=True)
    return os.path.join(prefix, "bin/daxl")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    with tempfile.TemporaryDirectory() as folder:
        minimal = os.path.join(folder, "minimal")
        source = minimal + ".cpp"
        with open(source, "w") as out:
            out.write('#include <iostream>\nint main() { std::cout << "hello" << std::endl; }\n')
        subprocess.run(["g++", "-O2", source, "-o", minimal], check=True)

        ca, certificate, key = make_tls_identity(folder)
        daxl = install_trusting(build, os.path.join(folder, "prefix"), ca)
        served = os.path.join(folder, "served")
        os.makedirs(served)
        with open(os.path.join(ROOT, "testdata/samples/valid.txt"), "rb") as record:
            body = record.read()
        with open(os.path.join(served, "record.txt"), "wb") as out:
            out.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        server = subprocess.Popen([sys.executable, os.path.join(ROOT, "daxl/testing/test_server.py"), served,
                                   certificate, key], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(server.stdout.readline())
        record = os.path.join(ROOT, "testdata/samples/valid.txt")
        commands = {
            "minimal C++ program": [minimal],
            "daxl verify": [daxl, "verify", record],
            "daxl id": [daxl, "id", "--type", "model", "--asset-id", "x", "--sha256", "0" * 64],
            "daxl self-test": [daxl, "self-test"],
            "daxl --version": [daxl, "--version"],
            "daxl verify-url (HTTPS)": [daxl, "verify-url", f"https://127.0.0.1:{port}/record.txt"],
        }
        times = {name: [] for name in commands}
        for index in range(runs):
            for name, argv in commands.items():
                if name.startswith("daxl verify-url") and index % 5:
                    continue  # the network case is slow and steady: fewer runs suffice
                times[name].append(wall_time(argv))
        server.stdin.close()
        server.wait()

    base = statistics.median(times["minimal C++ program"])
    print(f"median wall time, {runs} alternating runs (verify-url: {len(times['daxl verify-url (HTTPS)'])})")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"  {name:26} {median * 1000:7.2f} ms  {median / base:5.2f} x minimal")


if __name__ == "__main__":
    main()
