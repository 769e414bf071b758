#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and starts Twinfold. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/twinfold "$@"
