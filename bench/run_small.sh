#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "small" benchmark: twinfold-cli and the peers on 1,000,000 files of 100 to 4,000 bytes in
# 20,000 folders; wall time and peak memory per file. Results in bench/results/small.md.
SCENARIO=small
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
run_benchmark
cli_summary
write_results "$([[ -n $CLI ]] && group_check Groups)"
