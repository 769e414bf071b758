#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test: the unit, window and fuzz tests of the normal build
# (build/); the unit and window tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/); the unit tests under ThreadSanitizer
# (build-tsan/; Qt's own libraries are not instrumented, so the window tests would only show
# races inside Qt). The sanitized builds are Debug builds with clang. Every run goes ahead
# even when an earlier one failed; the exit status tells whether all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Warnings are errors here: the code has none, and a new one is a fault to fix.
TWINFOLD_WERROR=ON scripts/build.sh

run_tests() {
  (cd "$1" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
}

sanitized_build() {  # folder, sanitizers, further configure arguments
  local folder=$1 sanitizers=$2
  shift 2
  cmake -S . -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    "-DTWINFOLD_SANITIZE=$sanitizers" -DTWINFOLD_WERROR=ON "$@" >/dev/null
  cmake --build "$folder" --parallel "$(nproc)"
}

failed=()
run_tests build || failed+=(normal)

echo "== AddressSanitizer and UndefinedBehaviorSanitizer: unit and window tests"
if sanitized_build build-asan "address;undefined"; then
  # Whole stacks for every allocation, so that a leak inside a library is told from one of
  # ours by the function that made it (tests/lsan.supp names the libraries' own).
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests build-asan || failed+=(address/undefined)
else
  failed+=("address/undefined build")
fi

echo "== ThreadSanitizer: unit tests"
if sanitized_build build-tsan thread -DTWINFOLD_WINDOW=OFF; then
  TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" run_tests build-tsan ||
    failed+=(thread)
else
  failed+=("thread build")
fi

if ((${#failed[@]})); then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All test runs passed."
