#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds a "tiny" benchmark tree: many files of 0 to 4 KiB, 50 to a folder (tiny1m: 1,000,000
# files, tiny3m: 3,000,000), where walking and keeping the records dominate the work. One file
# in ten is a copy of an earlier one; the others differ from their first byte.
import argparse
import os
import random

from gen_common import POOL_SIZE, Pool, add_common_args, fresh_tree, write_files_with_copies, write_manifest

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
    folders = (args.files + PER_FOLDER - 1) // PER_FOLDER

    def folder_of(i):
        folder_index = i // PER_FOLDER
        return folder_index, os.path.join(root, f"d{folder_index // FOLDERS_PER_PARENT:04d}",
                                          f"e{folder_index % FOLDERS_PER_PARENT:03d}")

    def new_content(originals):
        size = rng.randint(0, MAX_SIZE)
        return size, originals * stride if size else 0

    by_content, total, copies = write_files_with_copies(
        rng, pool, args.files, PER_FOLDER, folder_of, WORDS, EXTS, args.copy_share, new_content)

    groups = [paths for paths in by_content.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": args.files, "bytes": total,
               "folders": folders, "copies": copies}
    manifest = write_manifest(args.data_dir, name, summary, groups)
    print(f"{root}: {args.files} files, {total / 1e9:.2f} GB, {copies} copies, "
          f"{len(groups)} groups; manifest {manifest}")


if __name__ == "__main__":
    main()
