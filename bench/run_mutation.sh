#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files changed during the search (bench/mutation_check.py): a copy of the mixed tree is
# searched RUNS times while RATE files a second change; BASELINE=/path/to/twinfold-cli adds the
# same runs of another build. Results in bench/results/mutation.md.
SCENARIO=mixed
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
RATE=${RATE:-300}
COPY=$DATA_DIR/mutable
rm -rf "$COPY"
cp -a "$TREE" "$COPY"
{
    echo "# Files that change during the search"
    echo
    echo "- Run: $(date -u '+%Y-%m-%d %H:%M UTC'); load before: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo "- Tree: a copy of $TREE, changed further by every run; $RATE changes a second."
    echo "- twinfold-cli: $CLI_COMMIT."
    echo "- Command: \`python3 bench/mutation_check.py $COPY --cli CLI --runs $RUNS --rate $RATE\`"
    echo
    python3 "$BENCH_DIR/mutation_check.py" "$COPY" --cli "$CLI" --runs "$RUNS" --rate "$RATE" --work "$WORK"
    if [[ -n ${BASELINE:-} ]]; then
        echo
        python3 "$BENCH_DIR/mutation_check.py" "$COPY" --cli "$BASELINE" --runs "$RUNS" --rate "$RATE" --work "$WORK" --seed 101
    fi
    echo
    echo "wrong: a group whose members differ when the tool has printed its first line, by a change"
    echo "made before that; late: one made wrong only by a change after it (the comparison was over)."
    echo "The last column: for each wrong group, how long before the first line its files last changed."
} | tee "$RESULTS_DIR/mutation.md"
rm -rf "$COPY"
