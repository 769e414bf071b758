#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# twinfold-cli against the floor of any search, a parallel getdents64 + statx walk of the same
# tree (floor_walk.cpp, built here), and against the floor of any search that compares contents,
# the same walk and one read of the first page of every file whose size is shared (floor_walk
# --read), in paired, interleaved runs (paired.py), in each machine state of MODES; BASELINE=/path/to/older/twinfold-cli adds that build to every run, and
# PEERS="jdupes" the peers named. One report per tree and state: results/floor-TREE.md,
# floor-TREE-busy.md, floor-TREE-two-cores.md.
#   bench/run_floor.sh [TREE...]     (default: /usr and the 1M-file trees under DATA_DIR)
SCENARIO=floor
MODES=${MODES:-idle busy two-cores}
source "$(dirname "$0")/lib.sh"

find_cli
[[ -n $CLI ]] || { echo "no twinfold-cli: build it or set TWINFOLD_CLI" >&2; exit 1; }
build_floor_walk
copy_baseline

if (($# == 0)); then
    set -- /usr "$DATA_DIR/small" "$DATA_DIR/tiny1m" "$DATA_DIR/groups"
fi

# The target: at most this many times the floor's wall time.
floor_target() {
    case $(basename "$1") in
        usr) echo 2.0 ;;
        *) echo 3.0 ;;
    esac
}

for MODE in $MODES; do
    prefix=$(mode_prefix "$MODE")
    for tree in "$@"; do
        [[ -d $tree ]] || { echo "skipping $tree: no such folder" >&2; continue; }
        name=$(basename "$tree")
        result=floor-$name
        [[ $MODE == idle ]] || result+="-$MODE"
        commands=(twinfold-cli "$prefix $CLI --lf $tree" floor-walk "$prefix $FLOOR $tree"
            read-floor "$prefix $FLOOR --read $tree")
        [[ -z ${BASELINE:-} ]] ||
            commands+=(baseline "$prefix $WORK/twinfold-cli-baseline --lf $tree")
        for peer in ${PEERS:-}; do commands+=("$peer" "$prefix $peer -r -q $tree"); done
        LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
        [[ $MODE != busy ]] || start_spinners
        table=$(python3 "$BENCH_DIR/paired.py" -n "$RUNS" --json "$RESULTS_DIR/$result.json" \
            "${commands[@]}")
        [[ $MODE != busy ]] || stop_spinners
        LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
        # The median over the rounds of the first command's wall (or cpu) time over the second's.
        ratio_of() { paired_ratio "$RESULTS_DIR/$result.json" "$@"; }
        ratio=$(ratio_of twinfold-cli floor-walk)
        readFloor=$(ratio_of read-floor floor-walk)
        readRatio=$(ratio_of twinfold-cli read-floor)
        readCpu=$(ratio_of twinfold-cli read-floor cpu)
        goal=$(floor_target "$tree")
        verdict=$(verdict "$ratio" "$goal")
        {
            echo "# twinfold-cli against the floor walk: $name ($MODE)"
            echo
            echo "- Run: $(date -u '+%Y-%m-%d %H:%M UTC'); $RUNS rounds, paired and interleaved (\`paired.py\`), warm cache."
            echo "- Machine state: $MODE$([[ -z $prefix ]] || echo " (\`$prefix\`)")$([[ $MODE != busy ]] || echo ", $(($(nproc) - 2)) processes spinning meanwhile")."
            echo "- Load average (1, 5, 15 min) before: $LOAD_BEFORE; after: $LOAD_AFTER."
            echo "- twinfold-cli: $CLI_COMMIT."
            [[ -z ${BASELINE:-} ]] || echo "- baseline: $BASELINE_COMMIT."
            echo
            echo "$table"
            echo
            echo "twinfold-cli / floor-walk, wall time, median of the rounds: **$ratio** (target at most $goal): $verdict."
            echo "read-floor / floor-walk: $readFloor (what one read of each candidate's first page adds to the walk);"
            echo "twinfold-cli / read-floor: **$readRatio** wall, $readCpu CPU."
            echo
            echo "Commands:"
            echo
            echo '```'
            for ((i = 0; i < ${#commands[@]}; i += 2)); do echo "${commands[i]}: ${commands[i + 1]}"; done
            echo '```'
        } >"$RESULTS_DIR/$result.md"
        cat "$RESULTS_DIR/$result.md"
    done
done
