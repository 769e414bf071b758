#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "tiny" benchmarks: twinfold-cli and the peers on 1,000,000 (tiny1m, the default) or 3,000,000
# (tiny3m) files of 0 to 4 KiB, 50 to a folder, where walking and keeping the records weigh
# most; wall time and peak memory per file, on an idle and a busy machine and on two cores
# (MODES). Results in bench/results/tiny1m.md, tiny1m-busy.md, tiny1m-two-cores.md (or tiny3m).
SCENARIO=${1:-tiny1m}
MODES=${MODES:-idle busy two-cores}
TOOLS=${TOOLS:-twinfold-cli jdupes fdupes rdfind}
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
cli_summary
run_modes add_standard_tools "$([[ -n $CLI ]] && group_check Groups)"
