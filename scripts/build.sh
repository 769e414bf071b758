#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Twinfold into ./build (clang, so that the fuzz targets build too).
# TWINFOLD_WERROR=ON makes warnings errors (the test run sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DTWINFOLD_WERROR=${TWINFOLD_WERROR:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)"
