#!/usr/bin/env python3
"""Start-up of the command line: `tarvel version` and `tarvel project inspect` of example 0, each
run in turn with /bin/true so a drift of the machine's speed hits both alike.

Prints per command the minimum and median wall time in ms, the median of the pairwise ratio to
/bin/true, the peak memory (the child starts as a copy of this script, so about 14 MiB is the
floor) and the median page faults of a run beside /bin/true's; a shared machine is noisy, so quote
medians and ratios. The faults do not drift with the machine's load: in a virtual machine each
costs tens of microseconds, so they are most of what a start costs beyond /bin/true.
Usage: bench/startup.py [path/to/tarvel] [runs]   (default build/release/bin/tarvel, 41 runs)
The goals: version at most 5 ms, inspect at most 15 ms (median wall, Release build).
"""
import os
import statistics
import sys
import tempfile
import time


def run_once(argv):
    """Wall seconds, peak resident KiB and page faults of one run, output thrown away."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt


def measure(argv, runs):
    baseline = ["/bin/true"]
    for _ in range(2):  # warm the page cache
        run_once(argv)
        run_once(baseline)
    ours, theirs, ratios, peak, faults, baseFaults = [], [], [], 0, [], []
    for _ in range(runs):
        wall, rss, fault = run_once(argv)
        base, _, baseFault = run_once(baseline)
        ours.append(wall)
        theirs.append(base)
        ratios.append(wall / base)
        peak = max(peak, rss)
        faults.append(fault)
        baseFaults.append(baseFault)
    return ours, theirs, ratios, peak, faults, baseFaults


def main():
    tarvel = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/bin/tarvel")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 41
    if os.path.basename(tarvel) != "tarvel":
        sys.exit("the program must be started as `tarvel` (another name starts the app)")
    with tempfile.TemporaryDirectory(prefix="tarvel-startup-") as work:
        song = os.path.join(work, "song.tarvel")
        run_once([tarvel, "project", "new", song, "--example", "0"])
        cases = [("version", [tarvel, "version"], 5.0),
                 ("project inspect", [tarvel, "project", "inspect", song], 15.0)]
        print(f"{'command':<16} {'min ms':>8} {'median ms':>10} {'/bin/true ms':>13} {'x true':>7} "
              f"{'peak MiB':>9} {'faults':>7} {'true faults':>12} {'goal ms':>8}")
        for name, argv, goal in cases:
            ours, theirs, ratios, peak, faults, baseFaults = measure(argv, runs)
            print(f"{name:<16} {min(ours) * 1e3:8.2f} {statistics.median(ours) * 1e3:10.2f} "
                  f"{statistics.median(theirs) * 1e3:13.2f} {statistics.median(ratios):7.2f} "
                  f"{peak / 1024:9.1f} {statistics.median(faults):7.0f} {statistics.median(baseFaults):12.0f} "
                  f"{goal:8.1f}")


if __name__ == "__main__":
    main()
