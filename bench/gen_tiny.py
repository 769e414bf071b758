#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds a "tiny" benchmark tree: many files of 0 to 4 KiB, 50 to a folder (tiny1m: 1,000,000
# files, tiny3m: 3,000,000), where walking and keeping the records dominate the work. One file
# in ten is a copy of an earlier one; the others differ from their first byte.
import argparse
import os
import random

from gen_common import POOL_SIZE, Pool, add_common_args, fresh_tree, write_file, write_manifest

WORDS = ["mail", "note", "cfg", "thumb", "icon", "msg", "part", "item", "rec", "tag", "cache"]
EXTS = [".txt", ".json", ".xml", ".png", ".ini", ".dat", ""]
MAX_SIZE = 4096
PER_FOLDER = 50
FOLDERS_PER_PARENT = 250


def main():
    parser = argparse.ArgumentParser(description="Builds a tree of many files of 0 to 4 KiB.")
    add_common_args(parser)
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--copy-share", type=float, default=0.1)
    parser.add_argument("--name", help="tree name (default tinyNm for N million files)")
    args = parser.parse_args()

    name = args.name or f"tiny{args.files // 1_000_000}m"
    rng = random.Random(args.seed + 3)
    pool = Pool(args.seed)
    # Distinct contents are slices at distinct offsets of the random pool, so they differ
    # (almost always from their first byte); all empty files are one content.
    stride = (POOL_SIZE - MAX_SIZE) // args.files
    root = fresh_tree(args.data_dir, name, args.force)
    originals = []  # (size, offset, name, folder index)
    by_content = {}
    total = copies = 0
    folders = (args.files + PER_FOLDER - 1) // PER_FOLDER
    for i in range(args.files):
        folder_index = i // PER_FOLDER
        folder = os.path.join(root, f"d{folder_index // FOLDERS_PER_PARENT:04d}",
                              f"e{folder_index % FOLDERS_PER_PARENT:03d}")
        if i % PER_FOLDER == 0:
            os.makedirs(folder)
            names_here = set()
        file_name = f"{rng.choice(WORDS)}_{i:07d}{rng.choice(EXTS)}"
        if originals and rng.random() < args.copy_share:
            size, offset, first_name, first_folder = rng.choice(originals)
            # Half of the copies keep the original's name, unless this folder has it already.
            if first_folder != folder_index and rng.random() < 0.5 and first_name not in names_here:
                file_name = first_name
            copies += 1
        else:
            size = rng.randint(0, MAX_SIZE)
            offset = len(originals) * stride if size else 0
            originals.append((size, offset, file_name, folder_index))
        names_here.add(file_name)
        path = os.path.join(folder, file_name)
        write_file(path, pool.slice(offset, size))
        # Slices of a few bytes can be equal by chance; longer ones are told apart by offset.
        key = (size, bytes(pool.slice(offset, size))) if size <= 8 else (size, offset)
        by_content.setdefault(key, []).append(path)
        total += size

    groups = [paths for paths in by_content.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": args.files, "bytes": total,
               "folders": folders, "copies": copies}
    manifest = write_manifest(args.data_dir, name, summary, groups)
    print(f"{root}: {args.files} files, {total / 1e9:.2f} GB, {copies} copies, "
          f"{len(groups)} groups; manifest {manifest}")


if __name__ == "__main__":
    main()
