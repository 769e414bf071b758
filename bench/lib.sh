# SPDX-License-Identifier: MIT
# Shared part of the run_*.sh benchmarks: finds twinfold-cli, runs it and the peers side by side
# under hyperfine (warm cache) with GNU time's peak memory, and writes bench/results/NAME.md.
# Sourced, not run; the caller sets SCENARIO and may add commands with add_command.
# RESULT names the output files (default: SCENARIO); PREFIX goes before every command.
#
# Machine states (MODES, space-separated; run_modes runs the commands once in each, one report
# each, named SCENARIO for idle and SCENARIO-MODE for the others):
#   idle       the machine as it is (check the load in the report)
#   busy       while nproc - 2 processes spin on the processors, started and stopped here
#   two-cores  every command under taskset -c 0,1
# A new mode is a case in mode_prefix and in run_benchmark's start and stop.

set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DATA_DIR=${DATA_DIR:-/work/bench-data}
RESULTS_DIR=${RESULTS_DIR:-$BENCH_DIR/results}
RUNS=${RUNS:-5}
# One work folder per checkout: runs from other checkouts on the same machine copy their own
# binary into their own folder.
WORK=${WORK:-/tmp/twinfold-bench-$(basename "$(dirname "$BENCH_DIR")")}

RESULT=${RESULT:-$SCENARIO}
PREFIX=${PREFIX:-}
# COLD=1: the page cache is dropped before every run (as root) and there is no warm-up run.
COLD=${COLD:-0}

NAMES=()
COMMANDS=()

add_command() {  # name, command line (run by sh); PREFIX is put in front when it runs
    NAMES+=("$1")
    COMMANDS+=("$2")
}

MODES=${MODES:-idle}
MODE=idle

mode_result() {  # mode: the name of its report (with -cold after a cold-cache run)
    local name=$SCENARIO
    [[ $1 == idle ]] || name+="-$1"
    [[ $COLD != 1 ]] || name+="-cold"
    echo "$name"
}

mode_prefix() {  # mode: what goes before every command
    case $1 in
        two-cores) echo "taskset -c 0,1" ;;
        *) echo "" ;;
    esac
}

# The busy machine: nproc - 2 shell loops that spin until stop_spinners.
SPINNERS=()
start_spinners() {
    local i count=$(($(nproc) - 2))
    for ((i = 0; i < count; i++)); do
        (while :; do :; done) &
        SPINNERS+=($!)
    done
    trap stop_spinners EXIT INT TERM
    sleep 1  # let the scheduler spread them
}
stop_spinners() {
    local pid
    for pid in "${SPINNERS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${SPINNERS[@]}"; do wait "$pid" 2>/dev/null || true; done
    SPINNERS=()
    trap - EXIT INT TERM
}

# Runs the benchmark once per mode of MODES and writes each report; tools is the name of a
# function that adds the commands (called again for each mode, with TOOLS set to BUSY_TOOLS
# outside the idle mode, where the targets need the reference only), extra the report's extra
# text.
run_modes() {  # tools-function, extra markdown
    local mode idle_tools=$TOOLS
    for mode in $MODES; do
        MODE=$mode
        RESULT=$(mode_result "$mode")
        PREFIX=$(mode_prefix "$mode")
        if [[ $mode == idle ]]; then TOOLS=$idle_tools; else TOOLS=$BUSY_TOOLS; fi
        NAMES=()
        COMMANDS=()
        "$1"
        run_benchmark
        write_results "$2"
    done
    TOOLS=$idle_tools
}

# The binary is copied before the runs, so that a rebuild in the middle cannot mix two builds.
find_cli() {
    local candidate
    for candidate in "${TWINFOLD_CLI:-}" "$BENCH_DIR/../build/bin/twinfold-cli"; do
        if [[ -n $candidate && -x $candidate ]]; then
            CLI_SOURCE=$(realpath "$candidate")
            CLI_REPO=$(dirname "$(dirname "$(dirname "$CLI_SOURCE")")")
            CLI_COMMIT=$(git -C "$CLI_REPO" log -1 --format='%h %s' 2>/dev/null || echo unknown)
            CLI_COMMIT="$CLI_SOURCE, built $(date -u -r "$CLI_SOURCE" '+%H:%M UTC'), at $CLI_COMMIT"
            if [[ -n $(git -C "$CLI_REPO" status --porcelain --untracked-files=no -- . ':!bench' 2>/dev/null) ]]; then
                CLI_COMMIT+=" (worktree has uncommitted changes)"
            fi
            mkdir -p "$WORK"
            CLI=$WORK/twinfold-cli
            cp "$CLI_SOURCE" "$CLI"
            return 0
        fi
    done
    CLI=""
    return 0
}

# The read floor (floor_walk.cpp) built into WORK as FLOOR, again when the source is newer.
build_floor_walk() {
    FLOOR=$WORK/floor_walk
    mkdir -p "$WORK"
    if [[ ! -x $FLOOR || $FLOOR -ot $BENCH_DIR/floor_walk.cpp ]]; then
        c++ -O2 -std=c++20 -pthread "$BENCH_DIR/floor_walk.cpp" -o "$FLOOR" -luring
    fi
}

# BASELINE (an older twinfold-cli), when set, copied into WORK as twinfold-cli-baseline;
# BASELINE_COMMIT says which build it is.
copy_baseline() {
    if [[ -n ${BASELINE:-} ]]; then
        cp "$BASELINE" "$WORK/twinfold-cli-baseline"
        BASELINE_COMMIT="$(realpath "$BASELINE"), built $(date -u -r "$BASELINE" '+%H:%M UTC')"
    fi
}

# The median over the rounds of a paired.py report of the first command's wall (or cpu) time
# over the second's.
paired_ratio() {  # json, first, second, [wall|cpu]
    python3 - "$1" "$2" "$3" "${4:-wall}" <<'PY'
import json, statistics, sys
f = json.load(open(sys.argv[1]))["figures"]
k = sys.argv[4]
print(f"{statistics.median(a[k] / b[k] for a, b in zip(f[sys.argv[2]], f[sys.argv[3]])):.2f}")
PY
}

verdict() {  # measured, goal: met when the measured figure is at most the goal
    python3 -c "import sys; print('met' if float(sys.argv[1]) <= float(sys.argv[2]) else '**missed**')" "$1" "$2"
}

# The tree must exist; its file count comes from the generator's manifest.
require_tree() {
    TREE=$DATA_DIR/$SCENARIO
    MANIFEST=$DATA_DIR/$SCENARIO.manifest.json
    if [[ ! -d $TREE || ! -f $MANIFEST ]]; then
        echo "no tree at $TREE: run python3 $BENCH_DIR/gen_$SCENARIO.py $DATA_DIR" >&2
        exit 1
    fi
    FILES=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["files"])' "$MANIFEST")
}

# A tree nobody generated (REAL_TREE): no manifest; the file count is what find sees.
require_real_tree() {
    TREE=$(realpath "$REAL_TREE")
    MANIFEST=""
    FILES=$(find "$TREE" -xdev -type f 2>/dev/null | wc -l)
}

# TOOLS (space-separated names) narrows a run, e.g. TOOLS="twinfold-cli jdupes" for a quick
# re-run after an engine change; the reference tool of the scenario's target must stay in.
TOOLS=${TOOLS:-twinfold-cli jdupes fdupes rdfind rmlint cat read-all}
BUSY_TOOLS=${BUSY_TOOLS:-twinfold-cli jdupes}

add_tool() {  # name, command line: added when TOOLS names it
    if [[ " $TOOLS " == *" $1 "* ]]; then
        add_command "$1" "$2"
    fi
}

add_standard_tools() {
    if [[ -n $CLI ]]; then
        add_tool twinfold-cli "$CLI --lf $TREE"
    fi
    add_tool jdupes "jdupes -r -q $TREE"
    add_tool fdupes "fdupes -r -q $TREE"
    add_tool rdfind "rdfind -dryrun true -outputname $WORK/rdfind-results.txt $TREE"
    # Not -o fdupes:/dev/null: rmlint renames an output path that exists, even a device, to
    # PATH.TIMESTAMP and writes a plain file in its place, which takes /dev/null away.
    add_tool rmlint "rmlint -T df -o fdupes:$WORK/rmlint-fdupes.txt $TREE"
}

# One hyperfine call for all tools: a warm-up run each, then RUNS timed runs. GNU time wraps each
# command (about a millisecond of its own) and appends the peak RSS of every run to a file.
run_benchmark() {
    local mem=$WORK/mem-$RESULT args=() i
    rm -rf "$mem" && mkdir -p "$mem" "$RESULTS_DIR"
    for i in "${!NAMES[@]}"; do
        args+=(-n "${NAMES[$i]}"
            "${PREFIX:+$PREFIX }/usr/bin/time -a -o $mem/${NAMES[$i]}.txt -f %M ${COMMANDS[$i]}")
    done
    local cache=(--warmup 1)
    if [[ $COLD == 1 ]]; then
        cache=(--warmup 0 --prepare "sync; echo 3 > /proc/sys/vm/drop_caches")
    fi
    LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
    [[ $MODE != busy ]] || start_spinners
    (cd "$WORK" && hyperfine "${cache[@]}" --runs "$RUNS" --style basic \
        --export-json "$RESULTS_DIR/$RESULT.json" "${args[@]}")
    [[ $MODE != busy ]] || stop_spinners
    LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
    for f in rmlint.sh rmlint.json results.txt; do
        [[ ! -e $WORK/$f ]] || echo "warning: a tool left $WORK/$f behind" >&2
    done
}

# twinfold-cli's own summary (stderr) and the number of groups it prints, from one extra run.
cli_summary() {
    CLI_SUMMARY=""
    if [[ -n $CLI ]]; then
        "$CLI" --lf "$TREE" >"$WORK/cli-$RESULT.out" 2>"$WORK/cli-$RESULT.err" || true
        CLI_SUMMARY=$(cat "$WORK/cli-$RESULT.err")
    fi
}

group_check() {  # heading: the groups twinfold-cli prints (when built) against the generator's
    local out
    if [[ -n $CLI ]]; then
        out=$(python3 "$BENCH_DIR/check_groups.py" "$TREE" --cli "$CLI" --manifest "$MANIFEST" 2>&1 || true)
    else
        out=$(python3 "$BENCH_DIR/check_groups.py" "$TREE" --manifest "$MANIFEST" 2>&1 || true)
    fi
    printf '%s (`check_groups.py`):\n\n```\n%s\n```' "$1" "$out"
}

write_results() {  # extra markdown text for the report (may be empty)
    local commands=$WORK/commands-$RESULT.txt i
    : >"$commands"
    for i in "${!NAMES[@]}"; do
        printf '%s\t%s\n' "${NAMES[$i]}" "${PREFIX:+$PREFIX }${COMMANDS[$i]}" >>"$commands"
    done
    python3 "$BENCH_DIR/summarize.py" --scenario "$SCENARIO" --label "$RESULT" --files "$FILES" \
        --mode "$MODE" --tree "$TREE" \
        --json "$RESULTS_DIR/$RESULT.json" --mem "$WORK/mem-$RESULT" --runs "$RUNS" \
        --commands "$commands" --cli-commit "${CLI_COMMIT:-none}" \
        --load "$LOAD_BEFORE" "$LOAD_AFTER" --cli-summary "${CLI_SUMMARY:-}" --extra "${1:-}" \
        ${MANIFEST:+--manifest "$MANIFEST"} --history "$RESULTS_DIR/history.md" \
        $([[ $COLD == 1 ]] && echo --cold) >"$RESULTS_DIR/$RESULT.md"
    cat "$RESULTS_DIR/$RESULT.md"
}
