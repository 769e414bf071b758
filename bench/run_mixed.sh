#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "mixed" benchmark: twinfold-cli and the peers on 20,000 files / 5 GB, then the exactness check
# of twinfold-cli's groups against jdupes'. Results in bench/results/mixed.md.
SCENARIO=mixed
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
run_benchmark
cli_summary
write_results "$(group_check "Exactness check")"
