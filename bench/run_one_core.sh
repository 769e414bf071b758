#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# twinfold-cli and jdupes (and cat) held to one core with taskset, on one tree given as argument:
# shows how much of twinfold-cli's lead comes from its worker threads. Results in
# bench/results/NAME-one-core.md.
SCENARIO=${1:?usage: run_one_core.sh mixed|small|lastbyte}
RESULT=$SCENARIO-one-core
PREFIX="taskset -c ${CORE:-2}"
TOOLS=${TOOLS:-twinfold-cli jdupes cat read-all}
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
if [[ $SCENARIO == lastbyte ]]; then
    add_tool cat "find $TREE -type f -exec cat {} +"
    add_tool read-all "python3 $BENCH_DIR/read_all.py $TREE"
fi
run_benchmark
write_results ""
