#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Gathers the latest run of each tree (bench/results/NAME.json and NAME.memory.json) into one
# table, with the ratios against the targets: prints the markdown of bench/results/summary.md.
import json
import os
import sys

from summarize import TARGETS

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
TOOLS = ["twinfold-cli", "jdupes", "fdupes", "rdfind", "rmlint", "cat", "read-all"]


def load(name):
    path = os.path.join(RESULTS, name)
    if not os.path.exists(path + ".json"):
        return None, None
    with open(path + ".json") as f:
        wall = {r["command"]: r["median"] for r in json.load(f)["results"]}
    memory = {"files": 0, "peak_rss_bytes_median": {}}
    if os.path.exists(path + ".memory.json"):
        with open(path + ".memory.json") as f:
            memory = json.load(f)
    return wall, memory


def main():
    names = sys.argv[1:] or ["mixed", "small", "lastbyte"]
    out = ["# Latest results, all trees", "",
           "Median wall time of 5 warm runs in seconds / median peak RSS in MiB (bytes per file "
           "of the tree).", ""]
    header = "| tool | " + " | ".join(names) + " |"
    out += [header, "|---|" + "---:|" * len(names)]
    loaded = {n: load(n) for n in names}
    for tool in TOOLS:
        cells = []
        for n in names:
            wall, memory = loaded[n]
            if not wall or tool not in wall:
                cells.append("")
                continue
            rss = memory["peak_rss_bytes_median"].get(tool)
            if rss is None:
                cells.append(f"{wall[tool]:.3f} s")
            else:
                cells.append(f"{wall[tool]:.3f} s / {rss / 2**20:.1f} MiB "
                             f"({rss / memory['files']:.0f} B)")
        if any(cells):
            out.append(f"| {tool} | " + " | ".join(cells) + " |")
    plain = [n for n in names if "-" not in n]
    variants = [n for n in names if "-" in n]
    out += ["", "## Targets", ""]
    out += target_rows(plain, loaded)
    if variants:
        out += ["", "Variant runs, for comparison only (the targets apply to the plain runs):", ""]
        out += target_rows(variants, loaded)
    out.append("")
    print("\n".join(out))


def target_rows(names, loaded):
    out = ["| tree | target | measured | verdict |", "|---|---|---:|---|"]
    for n in names:
        wall, memory = loaded[n]
        scenario = n.split("-")[0]
        if not wall or "twinfold-cli" not in wall or scenario not in TARGETS:
            continue
        ref, max_ratio, max_bytes = TARGETS[scenario]
        if ref in wall:
            ratio = wall["twinfold-cli"] / wall[ref]
            out.append(f"| {n} | wall time at most {max_ratio} x {ref} | {ratio:.2f} | "
                       f"{'met' if ratio <= max_ratio else '**missed**'} |")
        rss = memory["peak_rss_bytes_median"].get("twinfold-cli")
        if max_bytes is not None and rss is not None:
            per_file = rss / memory["files"]
            out.append(f"| {n} | peak memory at most {max_bytes} bytes per file | "
                       f"{per_file:.0f} | {'met' if per_file <= max_bytes else '**missed**'} |")
    return out


if __name__ == "__main__":
    main()
