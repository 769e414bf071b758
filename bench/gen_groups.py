#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the "groups" benchmark tree: 1,000,000 small files, 50 to a folder, where half of the
# files are in groups of 2 to 5 identical files (about 158,000 groups) and one size holds 45 %
# of all files (a run of 450,000 files of equal size, half of them in groups). The groups'
# members lie scattered over the whole tree; every other file differs from all others, almost
# always from its first byte. What a search keeps per group weighs most here.
import argparse
import os
import random

from gen_common import POOL_SIZE, Pool, add_common_args, fresh_tree, write_file, write_manifest

WORDS = ["mail", "note", "cfg", "thumb", "icon", "msg", "part", "item", "rec", "tag"]
EXTS = [".txt", ".json", ".xml", ".png", ".ini", ""]
PER_FOLDER = 50
FOLDERS_PER_PARENT = 200
MIN_SIZE, MAX_SIZE = 100, 4000
GROUP_SIZES = [2, 2, 3, 3, 4, 5]


def main():
    parser = argparse.ArgumentParser(description="Builds a tree where half the files are in groups.")
    add_common_args(parser)
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--group-share", type=float, default=0.5,
                        help="share of the files that are in groups")
    parser.add_argument("--one-size-share", type=float, default=0.45,
                        help="share of the files that have the one common size")
    parser.add_argument("--one-size", type=int, default=2048)
    args = parser.parse_args()

    rng = random.Random(args.seed + 5)
    pool = Pool(args.seed)
    root = fresh_tree(args.data_dir, "groups", args.force)

    # Contents as (size, number of files); the files of one size: first the one common size,
    # then the rest, each half in groups and half unique.
    contents = []

    def add(count, size_of):
        grouped = int(count * args.group_share)
        placed = 0
        while placed < grouped:
            n = min(rng.choice(GROUP_SIZES), grouped - placed)
            if n < 2:
                break
            contents.append((size_of(), n))
            placed += n
        for _ in range(count - placed):
            contents.append((size_of(), 1))

    common = int(args.files * args.one_size_share)
    add(common, lambda: args.one_size)
    def other_size():
        size = rng.randint(MIN_SIZE, MAX_SIZE)
        return size if size != args.one_size else MIN_SIZE

    add(args.files - common, other_size)
    # Distinct contents are slices at distinct offsets of the random pool.
    stride = (POOL_SIZE - MAX_SIZE) // len(contents)
    slots = [c for c, (_, n) in enumerate(contents) for _ in range(n)]
    rng.shuffle(slots)

    paths_of = {}
    total = 0
    for i, c in enumerate(slots):
        folder_index = i // PER_FOLDER
        folder = os.path.join(root, f"d{folder_index // FOLDERS_PER_PARENT:03d}",
                              f"e{folder_index % FOLDERS_PER_PARENT:03d}")
        if i % PER_FOLDER == 0:
            os.makedirs(folder)
        size = contents[c][0]
        path = os.path.join(folder, f"{rng.choice(WORDS)}_{i:07d}{rng.choice(EXTS)}")
        write_file(path, pool.slice(c * stride, size))
        paths_of.setdefault(c, []).append(path)
        total += size

    groups = [paths for paths in paths_of.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": len(slots), "bytes": total,
               "folders": (len(slots) + PER_FOLDER - 1) // PER_FOLDER,
               "files_in_groups": sum(len(g) for g in groups), "one_size_files": common}
    manifest = write_manifest(args.data_dir, "groups", summary, groups)
    print(f"{root}: {len(slots)} files, {total / 1e9:.2f} GB, {len(groups)} groups of "
          f"{summary['files_in_groups']} files, {common} files of {args.one_size} bytes; "
          f"manifest {manifest}")


if __name__ == "__main__":
    main()
