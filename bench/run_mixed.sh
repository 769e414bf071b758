#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "mixed" benchmark: twinfold-cli and the peers on 20,000 files / 5 GB, on an idle and a busy
# machine and on two cores (MODES), and the exactness check of twinfold-cli's groups against
# jdupes'. Results in bench/results/mixed.md, mixed-busy.md and mixed-two-cores.md.
SCENARIO=mixed
MODES=${MODES:-idle busy two-cores}
source "$(dirname "$0")/lib.sh"

find_cli
require_tree
cli_summary
run_modes add_standard_tools "$(group_check "Exactness check")"
