#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the "small" benchmark tree: 1,000,000 files of 100 to 4,000 bytes in 20,000 folders
# (50 each); one file in ten is a copy of an earlier one, the rest differ from their first byte.
import argparse
import os
import random

from gen_common import Pool, add_common_args, fresh_tree, write_files_with_copies, write_manifest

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

    def folder_of(i):
        folder_index = min(i // per_folder, args.folders - 1)
        return folder_index, os.path.join(root, f"d{folder_index // 200:03d}",
                                          f"e{folder_index % 200:03d}")

    def new_content(originals):
        return rng.randint(100, 4000), originals * CONTENT_STRIDE

    by_content, total, copies = write_files_with_copies(
        rng, pool, args.files, per_folder, folder_of, WORDS, EXTS, args.copy_share, new_content)

    groups = [paths for paths in by_content.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": args.files, "bytes": total,
               "folders": args.folders, "copies": copies}
    manifest = write_manifest(args.data_dir, "small", summary, groups)
    print(f"{root}: {args.files} files, {total / 1e9:.2f} GB, {copies} copies, "
          f"{len(groups)} groups; manifest {manifest}")


if __name__ == "__main__":
    main()
