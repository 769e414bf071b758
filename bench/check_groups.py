#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Exactness check: the groups twinfold-cli prints for a tree (each a set of paths) must be the
# groups jdupes prints. With --peers fdupes, rdfind and rmlint are held against jdupes as well,
# and with --manifest against the groups the generator made. Prints OK or the differences.
import argparse
import json
import os
import subprocess
import sys
import tempfile

SEPARATOR = "-" * 106


def run(cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def blank_line_groups(text):
    """jdupes, fdupes and rmlint's fdupes output: one path a line, a blank line after a group."""
    groups, current = [], []
    for line in text.split(b"\n"):
        if line:
            current.append(line)
        elif current:
            groups.append(current)
            current = []
    if current:
        groups.append(current)
    return groups


def twinfold_groups(cli, tree):
    groups, current = [], []
    for line in run([cli, "--lf", tree]).split(b"\n"):
        line = line.rstrip(b"\r")
        if line == SEPARATOR.encode():
            groups.append(current)
            current = []
        elif line:
            current.append(line)
    if current:
        groups.append(current)
    return groups


def rdfind_groups(tree):
    # results.txt lines: duptype id depth size device inode priority name; a group shares |id|.
    with tempfile.TemporaryDirectory() as tmp:
        results = os.path.join(tmp, "results.txt")
        run(["rdfind", "-dryrun", "true", "-outputname", results, tree])
        by_id = {}
        with open(results, "rb") as f:
            for line in f:
                if line.startswith(b"#"):
                    continue
                fields = line.rstrip(b"\n").split(b" ", 7)
                by_id.setdefault(abs(int(fields[1])), []).append(fields[7])
    return list(by_id.values())


def peer_groups(name, tree):
    if name == "jdupes":
        return blank_line_groups(run(["jdupes", "-r", "-q", tree]))
    if name == "jdupes-z":  # empty files as one group, as twinfold-cli and the generators count
        return blank_line_groups(run(["jdupes", "-r", "-q", "-z", tree]))
    if name == "fdupes":
        return blank_line_groups(run(["fdupes", "-r", "-q", tree]))
    if name == "rmlint":
        return blank_line_groups(run(["rmlint", "-T", "df", "-o", "fdupes:stdout", tree]))
    if name == "rdfind":
        return rdfind_groups(tree)
    raise ValueError(name)


def as_set(groups):
    return {frozenset(g) for g in groups}


def compare(name, groups, ref_name, ref, show=10):
    """Prints one verdict line (and a sample of the differences); returns True when equal."""
    mine, theirs = as_set(groups), as_set(ref)
    if len(mine) != len(groups):
        print(f"{name}: prints {len(groups) - len(mine)} group(s) twice")
    if mine == theirs:
        files = sum(len(g) for g in mine)
        print(f"{name} vs {ref_name}: OK ({len(mine)} groups, {files} files)")
        return len(mine) == len(groups)
    only_mine, only_theirs = mine - theirs, theirs - mine
    print(f"{name} vs {ref_name}: DIFFERENT: {len(only_mine)} group(s) only in {name}, "
          f"{len(only_theirs)} only in {ref_name} (of {len(mine)} and {len(theirs)})")
    for label, extra in ((name, only_mine), (ref_name, only_theirs)):
        for g in sorted(sorted(g) for g in extra)[:show]:
            print(f"  only in {label}: " + " | ".join(p.decode(errors="replace") for p in g))
    return False


def main():
    parser = argparse.ArgumentParser(description="Compares duplicate groups across tools.")
    parser.add_argument("tree")
    parser.add_argument("--cli", help="twinfold-cli binary; without it only the peers are checked")
    parser.add_argument("--manifest", help="the generator's NAME.manifest.json")
    parser.add_argument("--peers", action="store_true", help="also check fdupes, rdfind, rmlint")
    args = parser.parse_args()
    tree = os.path.abspath(args.tree)

    # jdupes -z: a tree with empty files (tiny) has them as one group, as twinfold-cli does.
    reference = peer_groups("jdupes-z", tree)
    ok = True
    if args.cli:
        ok &= compare("twinfold-cli", twinfold_groups(args.cli, tree), "jdupes -z", reference)
    if args.manifest:
        with open(args.manifest) as f:
            expected = [[p.encode() for p in g] for g in json.load(f)["groups"]]
        ok &= compare("jdupes -z", reference, "generator", expected)
    if args.peers:
        reference = peer_groups("jdupes", tree)
        for name in ("fdupes", "rdfind", "rmlint"):
            ok &= compare(name, peer_groups(name, tree), "jdupes", reference)
    print("OK" if ok else "DIFFERENT")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
