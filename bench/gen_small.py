#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the "small" benchmark tree: 1,000,000 files of 100 to 4,000 bytes in 20,000 folders
# (50 each); one file in ten is a copy of an earlier one, the rest differ from their first byte.
import argparse
import os
import random

from gen_common import Pool, add_common_args, fresh_tree, write_file, write_manifest

WORDS = ["mail", "note", "cfg", "thumb", "icon", "msg", "part", "item", "rec", "tag"]
EXTS = [".txt", ".json", ".xml", ".png", ".ini", ""]
CONTENT_STRIDE = 61  # offsets of distinct contents: 1,000,000 x 61 + 4,000 fits the pool


def main():
    parser = argparse.ArgumentParser(description="Builds the small-files benchmark tree.")
    add_common_args(parser)
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--folders", type=int, default=20_000)
    parser.add_argument("--copy-share", type=float, default=0.1)
    args = parser.parse_args()

    rng = random.Random(args.seed + 2)
    pool = Pool(args.seed)
    root = fresh_tree(args.data_dir, "small", args.force)
    per_folder = args.files // args.folders
    originals = []  # (size, offset, name, folder index)
    by_content = {}
    total = copies = 0
    for i in range(args.files):
        folder_index = min(i // per_folder, args.folders - 1)
        folder = os.path.join(root, f"d{folder_index // 200:03d}", f"e{folder_index % 200:03d}")
        if i % per_folder == 0:
            os.makedirs(folder)
            names_here = set()
        name = f"{rng.choice(WORDS)}_{i:07d}{rng.choice(EXTS)}"
        if originals and rng.random() < args.copy_share:
            size, offset, first_name, first_folder = rng.choice(originals)
            # Half of the copies keep the original's name, unless this folder has it already.
            if first_folder != folder_index and rng.random() < 0.5 and first_name not in names_here:
                name = first_name
            copies += 1
        else:
            size, offset = rng.randint(100, 4000), len(originals) * CONTENT_STRIDE
            originals.append((size, offset, name, folder_index))
        names_here.add(name)
        path = os.path.join(folder, name)
        write_file(path, pool.slice(offset, size))
        by_content.setdefault((size, offset), []).append(path)
        total += size

    groups = [paths for paths in by_content.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": args.files, "bytes": total,
               "folders": args.folders, "copies": copies}
    manifest = write_manifest(args.data_dir, "small", summary, groups)
    print(f"{root}: {args.files} files, {total / 1e9:.2f} GB, {copies} copies, "
          f"{len(groups)} groups; manifest {manifest}")


if __name__ == "__main__":
    main()
