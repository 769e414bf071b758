#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Gathers the latest run of each tree in each machine state (bench/results/NAME.json,
# NAME-busy.json, NAME-two-cores.json and their .memory.json) into tables, with the ratios
# against the targets: prints the markdown of bench/results/summary.md.
# Usage: summary_table.py [TREE...]   (default: the trees below that have results)
import json
import os
import sys

from summarize import target

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
TOOLS = ["twinfold-cli", "jdupes", "fdupes", "rdfind", "rmlint", "cat", "read-all"]
TREES = ["usr", "mixed", "small", "tiny1m", "tiny3m", "lastbyte"]
# Machine states: column heading, mode name, file suffix.
STATES = [("idle", "idle", ""), ("busy", "busy", "-busy"), ("two cores", "two-cores", "-two-cores"),
          ("cold cache", "cold", "-cold")]


def load(name):
    """{tool: (median wall, mean CPU)}, {tool: peak RSS bytes}, files; or None."""
    path = os.path.join(RESULTS, name)
    if not os.path.exists(path + ".json"):
        return None
    with open(path + ".json") as f:
        runs = {r["command"]: (r["median"], r["user"] + r["system"]) for r in json.load(f)["results"]}
    memory = {"files": 0, "peak_rss_bytes_median": {}}
    if os.path.exists(path + ".memory.json"):
        with open(path + ".memory.json") as f:
            memory = json.load(f)
    return runs, memory["peak_rss_bytes_median"], memory["files"]


def main():
    trees = sys.argv[1:] or [t for t in TREES if os.path.exists(os.path.join(RESULTS, t + ".json"))]
    loaded = {(t, mode): load(t + suffix) for t in trees for _, mode, suffix in STATES}
    states = [s for s in STATES if any(loaded[(t, s[1])] for t in trees)]

    out = ["# Latest results, all trees", "",
           "twinfold-cli against jdupes in each machine state: idle, busy (nproc - 2 processes "
           "spinning on the processors meanwhile), two cores (every command under taskset -c "
           "0,1). Median wall time of 5 warm runs and mean CPU time (user + system) per run, in "
           "seconds, and twinfold-cli's share of jdupes' (ratio).", ""]
    header = "| tree | | " + " | ".join(f"{h} wall | {h} CPU" for h, _, _ in states) + " |"
    out += [header, "|---|---|" + "---:|---:|" * len(states)]
    for t in trees:
        for tool in ("twinfold-cli", "jdupes", "ratio"):
            cells = []
            for _, mode, _ in states:
                run = loaded[(t, mode)]
                runs = run[0] if run else {}
                if tool == "ratio":
                    if "twinfold-cli" in runs and "jdupes" in runs:
                        cells += [f"{runs['twinfold-cli'][i] / runs['jdupes'][i]:.2f}" for i in (0, 1)]
                    else:
                        cells += ["", ""]
                elif tool in runs:
                    cells += [f"{runs[tool][0]:.3f}", f"{runs[tool][1]:.2f}"]
                else:
                    cells += ["", ""]
            if any(cells):
                out.append(f"| {t} | {tool} | " + " | ".join(cells) + " |")

    out += ["", "## Every tool, idle", "",
            "Median wall time in seconds / median peak RSS in MiB (bytes per file of the tree).", ""]
    out += ["| tool | " + " | ".join(trees) + " |", "|---|" + "---:|" * len(trees)]
    for tool in TOOLS:
        cells = []
        for t in trees:
            run = loaded[(t, "idle")]
            if not run or tool not in run[0]:
                cells.append("")
                continue
            rss, files = run[1].get(tool), run[2]
            text = f"{run[0][tool][0]:.3f} s"
            if rss is not None and files:
                text += f" / {rss / 2**20:.1f} MiB ({rss / files:.0f} B)"
            cells.append(text)
        if any(cells):
            out.append(f"| {tool} | " + " | ".join(cells) + " |")

    out += ["", "## Targets", "", "| tree | state | target | measured | verdict |",
            "|---|---|---|---:|---|"]
    for t in trees:
        for heading, mode, _ in states:
            run, goal = loaded[(t, mode)], target(t, mode)
            if not run or not goal or "twinfold-cli" not in run[0]:
                continue
            runs, rss, files = run
            ref, max_wall, max_cpu, max_bytes = goal
            checks = []
            if ref in runs and max_wall is not None:
                checks.append((f"wall time at most {max_wall} x {ref}",
                               runs["twinfold-cli"][0] / runs[ref][0], max_wall, "{:.2f}"))
            if ref in runs and max_cpu is not None:
                checks.append((f"CPU time at most {max_cpu} x {ref}",
                               runs["twinfold-cli"][1] / runs[ref][1], max_cpu, "{:.2f}"))
            if max_bytes is not None and rss.get("twinfold-cli") is not None and files:
                checks.append((f"peak memory at most {max_bytes} bytes per file",
                               rss["twinfold-cli"] / files, max_bytes, "{:.0f}"))
            for text, value, limit, shape in checks:
                verdict = "met" if value <= limit else "**missed**"
                out.append(f"| {t} | {heading} | {text} | {shape.format(value)} | {verdict} |")
    out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
