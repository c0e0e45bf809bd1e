#!/usr/bin/env python3
"""Start-up of the command line: `tarvel version` and `tarvel project inspect` of example 0, each
run in turn with /bin/true so a drift of the machine's speed hits both alike.

Prints per command the minimum and median wall time in ms, the median of the pairwise ratio to
/bin/true and the peak memory (the child starts as a copy of this script, so about 14 MiB is the
floor); a shared machine is noisy, so quote medians and ratios.
Usage: bench/startup.py [path/to/tarvel] [runs]   (default build/release/bin/tarvel, 41 runs)
The goals: version at most 5 ms, inspect at most 15 ms (median wall, Release build).
"""
import os
import statistics
import sys
import tempfile
import time


def run_once(argv):
    """Wall seconds and peak resident KiB of one run, output thrown away."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_maxrss


def measure(argv, runs):
    baseline = ["/bin/true"]
    for _ in range(2):  # warm the page cache
        run_once(argv)
        run_once(baseline)
    ours, theirs, ratios, peak = [], [], [], 0
    for _ in range(runs):
        wall, rss = run_once(argv)
        base, _ = run_once(baseline)
        ours.append(wall)
        theirs.append(base)
        ratios.append(wall / base)
        peak = max(peak, rss)
    return ours, theirs, ratios, peak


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
              f"{'peak MiB':>9} {'goal ms':>8}")
        for name, argv, goal in cases:
            ours, theirs, ratios, peak = measure(argv, runs)
            print(f"{name:<16} {min(ours) * 1e3:8.2f} {statistics.median(ours) * 1e3:10.2f} "
                  f"{statistics.median(theirs) * 1e3:13.2f} {statistics.median(ratios):7.2f} "
                  f"{peak / 1024:9.1f} {goal:8.1f}")


if __name__ == "__main__":
    main()
