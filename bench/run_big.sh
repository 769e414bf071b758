#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Big-file benchmarks, where reading is everything (trees of bench/gen_big.py): quads (10
# quadruplets of 256 MiB files), quadslast (the same, differing only in the last byte), copies
# (2,000 copies of one 4 MiB file). twinfold-cli and jdupes against one cat of all files and
# a parallel read (eight cats at once). Results in bench/results/KIND.md.
SCENARIO=${1:?usage: run_big.sh quads|quadslast|copies}
TOOLS=${TOOLS:-twinfold-cli jdupes cat cat-parallel}
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
add_tool cat "find $TREE -type f -exec cat {} +"
add_tool cat-parallel "find $TREE -type f | xargs -P8 -n1 cat"
run_benchmark
cli_summary
write_results "$([[ -n $CLI ]] && group_check Groups)"
