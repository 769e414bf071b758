#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "early" benchmark (bench/gen_early.py): 2,000 files of 2 MiB, all of one size, different from
# their first bytes, so that a small first read of each decides. COLD=1 drops the page cache
# before each run (RESULT early-cold). Results in bench/results/early.md or early-cold.md.
SCENARIO=early
if [[ ${COLD:-0} == 1 ]]; then RESULT=${RESULT:-early-cold}; fi
TOOLS=${TOOLS:-twinfold-cli jdupes fdupes rdfind rmlint}
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
add_standard_tools
run_benchmark
cli_summary
write_results ""
