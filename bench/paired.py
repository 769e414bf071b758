#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Paired, interleaved timing of whole commands: one warm-up run of each, then RUNS rounds in
# which every command runs once, in turn (the order rotates from round to round), so that a
# machine whose speed drifts (other people's builds) slows all commands alike. For each
# command: median wall time, user + system CPU time and peak RSS (the kernel's accounting of
# the finished process, wait4), and the first command's figures divided by its, round by
# round (min, median, max). Standard output of the commands goes to /dev/null.
#
#   paired.py [-n RUNS] [--warmup N] [--prepare 'COMMAND'] [--json OUT] NAME 'COMMAND' ...
#
# A command is split as a shell splits words (shlex) and run without a shell. --prepare runs
# before every run, untimed (a fresh network mount, say); it must succeed.
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(argv):
    """(wall seconds, CPU seconds, peak RSS KiB, exit status) of one run."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(argv, stdout=null, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, child.returncode


def spread(values, digits=3):
    return (f"{min(values):.{digits}f} / {statistics.median(values):.{digits}f} / "
            f"{max(values):.{digits}f}")


def main():
    p = argparse.ArgumentParser(description="Paired, interleaved timing of whole commands.")
    p.add_argument("-n", "--runs", type=int, default=5)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--json", help="also write every run's figures here")
    p.add_argument("--prepare", help="a command run before every run, not timed")
    p.add_argument("pairs", nargs="+", help="NAME COMMAND, repeated")
    a = p.parse_args()
    if len(a.pairs) % 2:
        p.error("give a name and a command for each")
    names = a.pairs[0::2]
    argvs = [shlex.split(c) for c in a.pairs[1::2]]
    prepare = shlex.split(a.prepare) if a.prepare else None

    def timed(argv):
        if prepare:
            subprocess.run(prepare, check=True, stdout=subprocess.DEVNULL)
        return run(argv)

    for _ in range(a.warmup):
        for argv in argvs:
            timed(argv)
    figures = {n: [] for n in names}
    for r in range(a.runs):
        order = list(range(len(names)))
        order = order[r % len(order):] + order[:r % len(order)]
        for i in order:
            figures[names[i]].append(timed(argvs[i]))

    ref = names[0]
    print(f"{a.runs} rounds after {a.warmup} warm-up run(s) each; figures min / median / max.\n")
    print(f"| command | wall s | CPU s | peak RSS MiB | {ref} wall / this | {ref} CPU / this "
          "| exit |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for n in names:
        f = figures[n]
        walls = [x[0] for x in f]
        cpus = [x[1] for x in f]
        rss = [x[2] / 1024 for x in f]
        wall_ratio = [y[0] / x[0] for x, y in zip(f, figures[ref])]
        cpu_ratio = [y[1] / x[1] if x[1] > 0 else float("nan") for x, y in zip(f, figures[ref])]
        exits = sorted({x[3] for x in f})
        print(f"| {n} | {spread(walls)} | {spread(cpus, 2)} | {spread(rss, 1)} | "
              f"{spread(wall_ratio, 2)} | {spread(cpu_ratio, 2)} | {','.join(map(str, exits))} |")
    if a.json:
        with open(a.json, "w") as out:
            json.dump({"runs": a.runs, "commands": dict(zip(names, a.pairs[1::2])),
                       "figures": {n: [{"wall": x[0], "cpu": x[1], "rss_kib": x[2], "exit": x[3]}
                                       for x in figures[n]] for n in names}}, out, indent=1)


if __name__ == "__main__":
    sys.exit(main())
