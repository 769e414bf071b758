#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Turns one benchmark run (hyperfine's JSON, GNU time's peak-RSS files) into the markdown of
# bench/results/NAME.md: medians per tool, ratios against the targets, machine and commands.
import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess

# The targets, by tree and machine state: the reference tool, and the largest ratios of
# twinfold-cli's median wall time and mean CPU time to the reference's, and the most bytes of
# peak memory per file of the tree (None: no target).
TARGETS = {
    "usr": {"idle": ("jdupes", 0.25, 1.3, None), "busy": ("jdupes", 0.8, None, None),
            "two-cores": ("jdupes", 0.5, None, None)},
    "mixed": {"idle": ("jdupes", 0.2, None, None), "busy": ("jdupes", 0.8, None, None),
              "two-cores": ("jdupes", 0.5, None, None)},
    "small": {"idle": ("jdupes", 0.3, None, 150), "busy": ("jdupes", 0.8, None, None),
              "two-cores": ("jdupes", 0.5, None, None)},
    "tiny1m": {"idle": ("jdupes", 0.3, None, 150), "busy": ("jdupes", 0.8, None, None),
               "two-cores": ("jdupes", 0.5, None, None)},
    "tiny3m": {"idle": ("jdupes", 0.3, None, 150), "busy": ("jdupes", 0.8, None, None),
               "two-cores": ("jdupes", 0.5, None, None)},
    "lastbyte": {"idle": ("cat", 1.0, None, None)},
    "mixed-cold": {"idle": ("jdupes", 0.5, None, None)},
    "early": {"idle": ("jdupes", 1.0, None, None)},
    "early-cold": {"idle": ("jdupes", 1.0, None, None)},
    "quads": {"idle": ("cat", 1.1, None, None)},
    "quadslast": {"idle": ("cat", 1.1, None, None)},
    "copies": {"idle": ("cat", 1.1, None, None)},
}


def target(scenario, mode):
    """(reference, wall ratio, CPU ratio, bytes per file), or None when there is no target; a
    variant run (one-core) is held to the idle targets for comparison."""
    modes = TARGETS.get(scenario, {})
    return modes.get(mode) or (modes.get("idle") if mode not in ("busy", "two-cores") else None)


# Further references shown beside the target's.
SECONDARY = {"lastbyte": ["read-all"], "quads": ["cat-parallel"], "quadslast": ["cat-parallel"],
             "copies": ["cat-parallel"]}


def peak_rss_kib(path, runs):
    """Median of the last `runs` values (the first ones come from the warm-up run)."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        values = [int(line) for line in f if line.strip().isdigit()]
    values = values[-runs:]
    return statistics.median(values) if values else None


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    fs = subprocess.run(["findmnt", "-no", "FSTYPE", "-T", "/work/bench-data"],
                        stdout=subprocess.PIPE, text=True).stdout.strip() or "?"
    return (f"{model}, {os.cpu_count()} cores, {mem_kib / 2**20:.0f} GiB, "
            f"Linux {platform.release()}, data on {fs}")


def verdict(ok):
    return "met" if ok else "**missed**"


def append_history(a, wall, per_file, ref_name, ratio):
    if not os.path.exists(a.history):
        with open(a.history, "w") as f:
            f.write("# twinfold-cli, run after run\n\n"
                    "| run (UTC) | tree | twinfold-cli build | twinfold-cli (s) | reference (s) "
                    "| ratio | bytes per file | load before |\n"
                    "|---|---|---|---:|---:|---:|---:|---|\n")
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    # cli_commit reads "PATH, built HH:MM UTC, at HASH SUBJECT".
    built = a.cli_commit.split(", built ", 1)[-1].split(" UTC", 1)[0]
    build = f"{a.cli_commit.split(' at ', 1)[-1].split(' ')[0]} (built {built})"
    bpf = per_file.get("twinfold-cli")
    bpf_text = f"{bpf:.0f}" if bpf is not None else "-"
    with open(a.history, "a") as f:
        f.write(f"| {when} | {a.label} | {build} | {wall['twinfold-cli']:.3f} | "
                f"{ref_name} {wall[ref_name]:.3f} | {ratio:.2f} | {bpf_text} | {a.load[0]} |\n")


def main():
    p = argparse.ArgumentParser(description="Writes the markdown report of one benchmark run.")
    p.add_argument("--scenario", required=True)
    p.add_argument("--label", help="name of this run's files (default: the scenario)")
    p.add_argument("--files", type=int, required=True)
    p.add_argument("--json", required=True)
    p.add_argument("--mem", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--commands", required=True)
    p.add_argument("--cli-commit", default="none")
    p.add_argument("--load", nargs=2, default=["?", "?"])
    p.add_argument("--cli-summary", default="")
    p.add_argument("--extra", default="")
    p.add_argument("--manifest")
    p.add_argument("--history", help="markdown table that gets one row per run")
    p.add_argument("--cold", action="store_true", help="the runs started with a dropped cache")
    p.add_argument("--mode", default="idle", help="machine state: idle, busy, two-cores, ...")
    p.add_argument("--tree", help="the tree, when there is no manifest")
    a = p.parse_args()
    a.label = a.label or a.scenario

    with open(a.json) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    with open(a.commands) as f:
        commands = [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]
    manifest = {}
    if a.manifest:
        with open(a.manifest) as f:
            manifest = json.load(f)

    # A variant run (a label of its own) may have a target of its own, such as a cold cache.
    key = a.label if a.label in TARGETS else a.scenario
    goal = target(key, a.mode)
    ref_name, max_ratio, max_cpu, max_bytes = goal or ("jdupes", None, None, None)
    ref = results.get(ref_name)
    rows, wall, per_file = [], {}, {}
    for name, _ in commands:
        r = results[name]
        wall[name] = r["median"]
        rss = peak_rss_kib(os.path.join(a.mem, name + ".txt"), a.runs)
        per_file[name] = rss * 1024 / a.files if rss is not None else None
        ratio = f"{r['median'] / ref['median']:.2f}" if ref else "-"
        rss_text = f"{rss / 1024:.1f}" if rss is not None else "-"
        bpf = f"{per_file[name]:.0f}" if per_file[name] is not None else "-"
        cpu = r["user"] + r["system"]
        rows.append(f"| {name} | {r['median']:.3f} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | "
                    f"{r['min']:.3f} – {r['max']:.3f} | {cpu:.2f} ({cpu / r['mean']:.1f}) | "
                    f"{rss_text} | {bpf} | {ratio} |")

    memory_file = os.path.splitext(a.json)[0] + ".memory.json"
    with open(memory_file, "w") as f:
        rss = {n: round(b * a.files) if b is not None else None for n, b in per_file.items()}
        json.dump({"files": a.files, "peak_rss_bytes_median": rss}, f, indent=1)

    out = [f"# Benchmark \"{a.label}\"", ""]
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    tree = manifest.get("tree", a.tree or "?")
    states = {"idle": "idle machine", "busy": f"busy machine: {os.cpu_count() - 2} processes "
              "spinning on the processors meanwhile", "two-cores": "two cores: every command "
              "under taskset -c 0,1"}
    if manifest:
        tree_text = (f"{tree}: {a.files} files, {manifest.get('bytes', 0) / 1e9:.2f} GB, "
                     f"{len(manifest.get('groups', []))} groups of identical files (generator "
                     f"seed {manifest.get('seed', '?')})")
    else:
        tree_text = f"{tree}: {a.files} regular files (find -type f), a tree nobody generated"
    caching = ("the page cache dropped before each run (cold)" if a.cold
               else "after one warm-up run (warm page cache)")
    out += [f"- Run: {now}; {a.runs} timed runs per tool, {caching}.",
            f"- Machine: {machine()}; {states.get(a.mode, a.mode)}.",
            f"- Load average (1, 5, 15 min) before: {a.load[0]}; after: {a.load[1]}.",
            f"- Tree: {tree_text}.",
            f"- twinfold-cli: {a.cli_commit}.", ""]
    out += ["| tool | median wall (s) | mean ± sd (s) | min – max (s) | CPU s (cores) "
            f"| peak RSS, median (MiB) | bytes per file | wall / {ref_name} |",
            "|---|---:|---:|---:|---:|---:|---:|---:|", *rows, ""]
    out += [f"CPU: mean user + system time per run, and that divided by the mean wall time. "
            f"Bytes per file: median peak RSS divided by the {a.files} files of the tree.", ""]

    out += ["## Targets", ""]
    if key != a.label and a.mode not in ("busy", "two-cores"):
        out += [f"This is a variant run ({a.label}); the targets apply to the plain run of "
                f"\"{a.scenario}\", the verdicts below are for comparison only.", ""]
    cli = "twinfold-cli"
    if cli not in wall:
        out += ["twinfold-cli was not in this run (not built yet, or left out by TOOLS).", ""]
    elif ref_name not in wall:
        out += [f"The reference {ref_name} was not in this run: no ratio.", ""]
    else:
        ratio = wall[cli] / wall[ref_name]
        goal_text = (f"(target at most {max_ratio}): {verdict(ratio <= max_ratio)}"
                     if max_ratio is not None else "(no target)")
        out.append(f"- Wall time: twinfold-cli / {ref_name} = {wall[cli]:.3f} / "
                   f"{wall[ref_name]:.3f} = {ratio:.2f} {goal_text}.")
        cpu = {n: results[n]["user"] + results[n]["system"] for n in (cli, ref_name)}
        cpu_ratio = cpu[cli] / cpu[ref_name]
        cpu_goal = (f"(target at most {max_cpu}): {verdict(cpu_ratio <= max_cpu)}"
                    if max_cpu is not None else "(no target)")
        out.append(f"- CPU time: twinfold-cli / {ref_name} = {cpu[cli]:.2f} / {cpu[ref_name]:.2f} "
                   f"= {cpu_ratio:.2f} {cpu_goal}.")
        for other in SECONDARY.get(key, []):
            if other in wall:
                out.append(f"- For comparison: twinfold-cli / {other} = "
                           f"{wall[cli] / wall[other]:.2f}.")
        if max_bytes is not None and per_file[cli] is not None:
            out.append(f"- Peak memory: {per_file[cli]:.0f} bytes per file (target at most "
                       f"{max_bytes}): {verdict(per_file[cli] <= max_bytes)}.")
        out.append("")
        if a.history:
            append_history(a, wall, per_file, ref_name, ratio)
    if a.extra:
        out += [a.extra, ""]
    if a.cli_summary:
        out += ["twinfold-cli's summary (stderr):", "", "```", a.cli_summary, "```", ""]

    out += ["## Commands", "", "Each run under hyperfine as "
            "`/usr/bin/time -a -o MEMFILE -f %M COMMAND`:", "", "```"]
    out += [f"{name}: {cmd}" for name, cmd in commands]
    out += ["```", ""]
    print("\n".join(out))


if __name__ == "__main__":
    main()
