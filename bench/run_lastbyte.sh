#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "lastbyte" benchmark: 2,000 files of 1 MiB equal but for the last byte; twinfold-cli and the
# peers against one cat of all files to /dev/null. Results in bench/results/lastbyte.md.
SCENARIO=lastbyte
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
# cat really reads every byte (128 KiB read() calls, no splice to /dev/null), but it maps a new
# buffer for every file and runs ~3x slower than a plain read loop here: read-all, for comparison.
add_tool cat "find $TREE -type f -exec cat {} +"
add_tool read-all "python3 $BENCH_DIR/read_all.py $TREE"
run_benchmark
cli_summary
write_results "$([[ -n $CLI ]] && group_check Groups)"
