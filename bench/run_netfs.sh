#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# twinfold-cli over a network share with a set delay, beside the read floor on the same mount
# (floor_walk --read --plain with 64 threads: the walk and one blocking read of each
# candidate's first page) and beside jdupes, on all cores and on two (taskset -c 0,1), in
# paired, interleaved runs (paired.py), each on a fresh mount (sshfs caches what it has seen).
# The share: netfs.sh (a private sshd on 127.0.0.1 and sshfs, DELAY ms added to every packet
# in each direction). BASELINE=/path/to/older/twinfold-cli adds that build on both core sets.
# Before the timing, the groups found over the mount are checked against a search of the tree
# itself. Report: results/netfs-TREE.md (and .json, peers.json).
#   bench/run_netfs.sh [TREE...]     (default: DATA_DIR/small; see README: 20,000 files)
#   DELAY=1 RUNS=5 PEERS="jdupes" PEER_RUNS=1 NETFS=/path/to/netfs.sh
SCENARIO=netfs
source "$(dirname "$0")/lib.sh"

DATA_DIR=${DATA_DIR:-/work/bench-data-net}
NETFS=${NETFS:-/work/shared/tools/netfs/netfs.sh}
DELAY=${DELAY:-1}
PEERS=${PEERS-jdupes}
PEER_RUNS=${PEER_RUNS:-1}
TWO="taskset -c 0,1"

find_cli
[[ -n $CLI ]] || { echo "no twinfold-cli: build it or set TWINFOLD_CLI" >&2; exit 1; }
[[ -x $NETFS ]] || { echo "no netfs.sh at $NETFS: set NETFS" >&2; exit 1; }
build_floor_walk
copy_baseline
for peer in $PEERS; do
    command -v "$peer" >/dev/null || { echo "no $peer: apt-get install $peer" >&2; exit 1; }
done
(($# > 0)) || set -- "$DATA_DIR/small"

MNT=$WORK/netfs-mount
REMOUNT=$WORK/netfs-remount.sh
trap '"$NETFS" down "$MNT" >/dev/null 2>&1 || true' EXIT

for tree in "$@"; do
    [[ -d $tree ]] || { echo "skipping $tree: no such folder" >&2; continue; }
    tree=$(realpath "$tree")
    name=$(basename "$(dirname "$tree")")-$(basename "$tree")
    result=netfs-$name
    files=$(find "$tree" -type f | wc -l)
    printf '#!/bin/sh\n"%s" down "%s" >/dev/null 2>&1\nexec "%s" up "%s" "%s" %s >/dev/null\n' \
        "$NETFS" "$MNT" "$NETFS" "$MNT" "$tree" "$DELAY" >"$REMOUNT"
    chmod +x "$REMOUNT"

    # The same groups over the mount as in the tree itself.
    "$REMOUNT"
    "$CLI" --lf "$MNT" 2>/dev/null | sed "s#^$MNT/#/#" | sort >"$WORK/netfs-groups-mount.txt"
    "$CLI" --lf "$tree" 2>/dev/null | sed "s#^$tree/#/#" | sort >"$WORK/netfs-groups-tree.txt"
    if [[ ! -s $WORK/netfs-groups-mount.txt ]]; then
        same="**the search over the mount found no group** (a mount that did not come up?)"
    elif cmp -s "$WORK/netfs-groups-mount.txt" "$WORK/netfs-groups-tree.txt"; then
        same="the same groups over the mount as in the tree ($(grep -c '^-' "$WORK/netfs-groups-tree.txt" || true) group borders)"
    else
        same="**the groups over the mount differ from the tree's**"
    fi

    commands=(twinfold-cli "$CLI --lf $MNT" twinfold-cli-two "$TWO $CLI --lf $MNT"
        read-floor "$FLOOR -j 64 --read --plain $MNT"
        read-floor-two "$TWO $FLOOR -j 64 --read --plain $MNT")
    [[ -z ${BASELINE:-} ]] || commands+=(baseline "$WORK/twinfold-cli-baseline --lf $MNT"
        baseline-two "$TWO $WORK/twinfold-cli-baseline --lf $MNT")
    LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
    table=$(python3 "$BENCH_DIR/paired.py" -n "$RUNS" --warmup 0 --prepare "$REMOUNT" \
        --json "$RESULTS_DIR/$result.json" "${commands[@]}")
    peers=()
    for peer in $PEERS; do peers+=("$peer" "$peer -r -q $MNT" "$peer-two" "$TWO $peer -r -q $MNT"); done
    peerTable=""
    if ((${#peers[@]} > 0)); then
        peerTable=$(python3 "$BENCH_DIR/paired.py" -n "$PEER_RUNS" --warmup 0 --prepare "$REMOUNT" \
            --json "$RESULTS_DIR/$result-peers.json" "${peers[@]}")
    fi
    LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
    "$NETFS" down "$MNT" >/dev/null 2>&1 || true

    # Medians over the rounds of one command's wall (or cpu) time over another's.
    ratio_of() { paired_ratio "$RESULTS_DIR/$result.json" "$@"; }
    overFloor=$(ratio_of twinfold-cli read-floor)
    twoOverAll=$(ratio_of twinfold-cli-two twinfold-cli)
    twoOverFloor=$(ratio_of twinfold-cli-two read-floor-two)
    floorTwoOverAll=$(ratio_of read-floor-two read-floor)
    {
        echo "# twinfold-cli over a network share: $name, $DELAY ms a packet"
        echo
        echo "- Run: $(date -u '+%Y-%m-%d %H:%M UTC'); $RUNS rounds, paired and interleaved (\`paired.py --prepare\`), each run on a fresh sshfs mount of $tree ($files files) through a private sshd on 127.0.0.1, $DELAY ms added to every packet in each direction."
        echo "- Load average (1, 5, 15 min) before: $LOAD_BEFORE; after: $LOAD_AFTER."
        echo "- twinfold-cli: $CLI_COMMIT."
        [[ -z ${BASELINE:-} ]] || echo "- baseline: $BASELINE_COMMIT."
        echo "- Exactness: $same."
        echo
        echo "$table"
        echo
        [[ -z $peerTable ]] || { echo "Peers ($PEER_RUNS round(s)):"; echo; echo "$peerTable"; echo; }
        echo "| target | measured (median of the rounds) | goal | verdict |"
        echo "|---|---:|---:|---|"
        echo "| twinfold-cli / read floor, all cores | $overFloor | 1.25 | $(verdict "$overFloor" 1.25) |"
        echo "| twinfold-cli two cores / all cores | $twoOverAll | 1.3 | $(verdict "$twoOverAll" 1.3) |"
        echo
        echo "Two cores: twinfold-cli / read floor $twoOverFloor; the read floor itself $floorTwoOverAll x its time on all cores."
        [[ -z ${BASELINE:-} ]] || echo "Baseline / twinfold-cli: $(ratio_of baseline twinfold-cli) on all cores, $(ratio_of baseline-two twinfold-cli-two) on two."
        echo
        echo "Commands (MNT: the fresh mount of each run):"
        echo
        echo '```'
        for ((i = 0; i < ${#commands[@]}; i += 2)); do echo "${commands[i]}: ${commands[i + 1]}"; done
        for ((i = 0; i < ${#peers[@]}; i += 2)); do echo "${peers[i]}: ${peers[i + 1]}"; done
        echo '```'
    } >"$RESULTS_DIR/$result.md"
    cat "$RESULTS_DIR/$result.md"
done
