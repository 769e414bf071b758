#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Files that change during a search must not stay in a group. A mutator changes random files
# of a tree (RATE a second: a byte written in place, a byte appended, the last byte cut off, or
# the file renamed over by a changed copy) while twinfold-cli searches it; when the tool prints
# its first line the mutator is halted, and every group is checked: members whose content now
# differs make the group wrong. A group wrong only through a change after the first line
# (after the tool had finished comparing) counts as late, not wrong; for the wrong ones the
# table shows how long before the first line their files last changed (the tool looks at
# every member once more at the end of the comparison, a few milliseconds before it prints).
# Usage: mutation_check.py TREE --cli CLI [--runs N] [--rate 300] [--seed 1]
# The tree is changed for good: run it on a copy (run_mutation.sh makes one).
import argparse
import hashlib
import multiprocessing
import os
import random
import signal
import subprocess
import sys
import time

SEPARATOR = b"-" * 106


def all_files(tree):
    files = []
    for folder, _, names in os.walk(tree):
        files.extend(os.path.join(folder, n) for n in names)
    files.sort()
    return files


def mutate_one(rng, path):
    size = os.path.getsize(path)
    kind = rng.choice(["write", "append", "truncate", "rename"])
    if size == 0 or (kind == "rename" and size > 4 * 1024 * 1024):
        kind = "append"
    if kind == "write":
        with open(path, "r+b") as f:
            f.seek(rng.randrange(size))
            f.write(bytes([rng.randrange(256)]))
    elif kind == "append":
        with open(path, "ab") as f:
            f.write(b"+")
    elif kind == "truncate":
        os.truncate(path, size - 1)
    else:
        with open(path, "rb") as f:
            content = bytearray(f.read())
        content[rng.randrange(size)] ^= 0x5A
        temporary = path + ".mutating"
        with open(temporary, "wb") as f:
            f.write(content)
        os.rename(temporary, path)


def mutator(tree, rate, seed, log_path, ready):
    rng = random.Random(seed)
    files = all_files(tree)
    ready.set()
    with open(log_path, "w", buffering=1) as log:
        next_time = time.monotonic()
        while True:
            path = rng.choice(files)
            try:
                mutate_one(rng, path)
                log.write(f"{time.monotonic():.6f} {path}\n")
            except OSError:
                pass
            next_time += 1.0 / rate
            delay = next_time - time.monotonic()
            if delay > 0:
                time.sleep(delay)


def groups_of(output):
    groups, current = [], []
    for line in output.split(b"\n"):
        line = line.rstrip(b"\r")
        if line == SEPARATOR:
            groups.append(current)
            current = []
        elif line:
            current.append(line.decode("utf-8", "surrogateescape"))
    if current:
        groups.append(current)
    return groups


def digest(path):
    h = hashlib.blake2b()
    try:
        with open(path, "rb") as f:
            while chunk := f.read(1 << 20):
                h.update(chunk)
    except OSError:
        return None
    return h.digest()


def one_run(tree, cli, rate, seed, work):
    log_path = os.path.join(work, f"mutations-{seed}.log")
    ready = multiprocessing.Event()
    process = multiprocessing.Process(target=mutator, args=(tree, rate, seed, log_path, ready))
    process.start()
    ready.wait()
    time.sleep(0.2)
    start = time.monotonic()
    search = subprocess.Popen([cli, "--lf", tree], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    first = search.stdout.read(1)
    first_line_at = time.monotonic()
    os.kill(process.pid, signal.SIGSTOP)
    output = first + search.stdout.read()
    search.wait()
    os.kill(process.pid, signal.SIGKILL)
    process.join()
    late = set()
    last_change = {}
    changes = 0
    with open(log_path) as log:
        for line in log:
            when, path = line.rstrip("\n").split(" ", 1)
            if float(when) >= start:
                changes += 1
            if float(when) >= first_line_at:
                late.add(path)
            last_change[path] = float(when)
    wrong = late_wrong = 0
    wrong_ages = []
    groups = groups_of(output)
    for group in groups:
        if len({digest(p) for p in group}) > 1:
            if late.intersection(group):
                late_wrong += 1
            else:
                wrong += 1
                changed = [last_change[p] for p in group if p in last_change]
                if changed:
                    wrong_ages.append(first_line_at - max(changed))
    return {"seconds": first_line_at - start, "changes": changes, "groups": len(groups),
            "wrong": wrong, "late": late_wrong,
            "ages": sorted(round(a * 1000) for a in wrong_ages)}


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("tree")
    p.add_argument("--cli", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--rate", type=float, default=300)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--work", default="/tmp/twinfold-bench")
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    print(f"{a.cli} on {a.tree}, {a.rate:.0f} changes a second")
    print("| run | search to first line (s) | changes during it | groups | wrong | late "
          "| wrong: their last change, ms before the first line |")
    print("|---:|---:|---:|---:|---:|---:|---|")
    for run in range(a.runs):
        r = one_run(a.tree, a.cli, a.rate, a.seed + run, a.work)
        ages = ", ".join(str(a) for a in r["ages"])
        print(f"| {run + 1} | {r['seconds']:.2f} | {r['changes']} | {r['groups']} | "
              f"{r['wrong']} | {r['late']} | {ages} |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
