#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A fuzzer that crashes (SIGABRT goes through libFuzzer's crash handler) or is killed leaves
# no scratch folder behind. Argument: a fuzz target that writes its inputs to a file.
set -euo pipefail
fuzzer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for signal in ABRT KILL; do
  mkdir "$work/corpus-$signal"
  "$fuzzer" -max_total_time=60 -artifact_prefix="$work/" "$work/corpus-$signal" >/dev/null 2>&1 &
  pid=$!
  folder=
  for _ in $(seq 200); do
    folder=$(ls -d /dev/shm/twinfold-fuzz-"$pid"-* /tmp/twinfold-fuzz-"$pid"-* 2>/dev/null | head -n 1) || true
    [ -n "$folder" ] && break
    sleep 0.05
  done
  if [ -z "$folder" ]; then
    kill -KILL "$pid"
    echo "no scratch folder of process $pid"
    exit 1
  fi
  sleep 0.5
  kill -"$signal" "$pid"
  wait "$pid" || true
  for _ in $(seq 100); do
    [ -e "$folder" ] || break
    sleep 0.05
  done
  if [ -e "$folder" ]; then
    rm -rf "$folder"
    echo "SIG$signal left $folder behind"
    exit 1
  fi
done
