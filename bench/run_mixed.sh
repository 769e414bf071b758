#!/usr/bin/env bash
# "mixed" benchmark: twinfold-cli and the peers on 20,000 files / 5 GB, then the exactness check
# of twinfold-cli's groups against jdupes'. Results in bench/results/mixed.md.
SCENARIO=mixed
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
run_benchmark
cli_summary
if [[ -n $CLI ]]; then
    CHECK=$(python3 "$BENCH_DIR/check_groups.py" "$TREE" --cli "$CLI" --manifest "$MANIFEST" 2>&1 || true)
else
    CHECK=$(python3 "$BENCH_DIR/check_groups.py" "$TREE" --manifest "$MANIFEST" 2>&1 || true)
fi
write_results "$(printf 'Exactness check (`check_groups.py`):\n\n```\n%s\n```' "$CHECK")"
