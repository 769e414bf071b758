#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# System calls per examined file: runs twinfold-cli once under `strace -c -f` (all threads) on a
# tree and writes bench/results/syscalls-NAME.md, a table of every call with its count and
# count per file, and the total per file. The file count is the tool's own ("N files
# examined"). A run under strace is slow; only the counts matter here, not the times.
#   bench/count_syscalls.sh TREE [NAME]        (NAME: default the tree's folder name)
# BASELINE=/path/to/older/twinfold-cli adds a column for that build.
set -euo pipefail
TREE=$(realpath "${1:?usage: count_syscalls.sh TREE [NAME]}")
SCENARIO=${2:-$(basename "$TREE")}
source "$(dirname "$0")/lib.sh"
find_cli
[[ -n $CLI ]] || { echo "no twinfold-cli: build it or set TWINFOLD_CLI" >&2; exit 1; }

count() {  # binary, label: strace's table in $WORK/strace-SCENARIO-label.txt, files in FILES_label
    local out=$WORK/strace-$SCENARIO-$2.txt err=$WORK/strace-$SCENARIO-$2.err
    # A warm-up run first, so that the tree is in the page cache as in the timed benchmarks.
    "$1" --lf "$TREE" >/dev/null 2>&1 || true
    strace -c -f -o "$out" "$1" --lf "$TREE" >/dev/null 2>"$err" || true
    sed -n 's/^\([0-9]*\) files examined.*/\1/p' "$err"
}

mkdir -p "$WORK" "$RESULTS_DIR"
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
files=$(count "$CLI" cli)
labels=(cli)
if [[ -n ${BASELINE:-} ]]; then
    cp "$BASELINE" "$WORK/twinfold-cli-baseline"
    base_files=$(count "$WORK/twinfold-cli-baseline" baseline)
    [[ $base_files == "$files" ]] || echo "warning: the baseline examined $base_files files" >&2
    labels+=(baseline)
fi
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$WORK" "$SCENARIO" "$files" "$TREE" "$CLI_COMMIT" "${BASELINE:-}" \
    "$LOAD_BEFORE" "$LOAD_AFTER" "${labels[@]}" >"$RESULTS_DIR/syscalls-$SCENARIO.md" <<'EOF'
import datetime
import sys

work, scenario, files, tree, commit, baseline, load_before, load_after, *labels = sys.argv[1:]
files = int(files)


def table(label):
    counts = {}
    with open(f"{work}/strace-{scenario}-{label}.txt") as f:
        for line in f:
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors], syscall
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                counts[parts[-1]] = int(parts[3])
    return counts


tables = {label: table(label) for label in labels}
calls = sorted(set().union(*tables.values()), key=lambda c: -tables["cli"].get(c, 0))
now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
print(f"# System calls per file: {scenario}\n")
print(f"- {now}, `strace -c -f` of one run after a warm-up run, tree `{tree}`, {files:,} files "
      "examined.")
print(f"- twinfold-cli: {commit}")
if baseline:
    print(f"- baseline: {baseline}")
print(f"- Load average before {load_before}, after {load_after}.\n")
head = " | ".join(f"{label} calls | {label} per file" for label in labels)
print(f"| call | {head} |")
print("|---|" + "---:|---:|" * len(labels))
for call in calls:
    cells = []
    for label in labels:
        n = tables[label].get(call, 0)
        cells += [f"{n:,}", f"{n / files:.3f}"]
    if max(tables[label].get(call, 0) for label in labels) * 1000 >= files:
        print(f"| {call} | " + " | ".join(cells) + " |")
totals = []
for label in labels:
    n = sum(tables[label].values())
    totals += [f"**{n:,}**", f"**{n / files:.2f}**"]
print("| all (also those under 0.001 per file) | " + " | ".join(totals) + " |")
print("\nCommand: `strace -c -f -o OUT twinfold-cli --lf TREE >/dev/null` "
      "(`bench/count_syscalls.sh TREE`).")
EOF
cat "$RESULTS_DIR/syscalls-$SCENARIO.md"
