#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "small" benchmark: twinfold-cli and the peers on 1,000,000 files of 100 to 4,000 bytes in
# 20,000 folders; wall time and peak memory per file, on an idle and a busy machine and on two
# cores (MODES). Results in bench/results/small.md, small-busy.md and small-two-cores.md.
SCENARIO=small
MODES=${MODES:-idle busy two-cores}
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
cli_summary
run_modes add_standard_tools "$([[ -n $CLI ]] && group_check Groups)"
