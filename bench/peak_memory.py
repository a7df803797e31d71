"""Peak resident memory of a command, shared by the benchmarks."""
import subprocess


def peak_rss_kib(argv):
    """Peak resident memory in KiB and the exit status of one run. GNU time
    forks its child from its own small process: a child started from this one
    would count this interpreter's pages in its peak."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M %x", *argv], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=False)
    peak, status = done.stderr.splitlines()[-1].split()
    return int(peak), int(status)
