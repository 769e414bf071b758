#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real tree (default /usr): twinfold-cli and the peers on a machine that is idle, busy
# (nproc - 2 processes spinning) and held to two cores; wall and CPU time. Results in
# bench/results/NAME.md, NAME-busy.md and NAME-two-cores.md, NAME from the tree's path (usr).
# MODES narrows the machine states, TOOLS the tools of the idle run, BUSY_TOOLS those of the
# others (default twinfold-cli and jdupes).
REAL_TREE=${1:-/usr}
SCENARIO=$(realpath "$REAL_TREE" | sed 's|^/||; s|/|_|g')
SCENARIO=${SCENARIO:-root}
MODES=${MODES:-idle busy two-cores}
source "$(dirname "$0")/lib.sh"

find_cli
require_real_tree
cli_summary
run_modes add_standard_tools "The tree is taken as it is: jdupes and the others follow no \
symbolic link and count hard links and empty files in their own ways (README), so their groups \
differ from twinfold-cli's; the times compare the same search for them."
