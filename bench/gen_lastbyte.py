#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the "lastbyte" benchmark tree: 2,000 files of 1,048,576 bytes in 20 folders, equal but
# for their last byte. File i ends in byte i mod 256, so files i and i + 256k are identical:
# 208 groups of 8 and 48 groups of 7, and any two files of different groups differ in the last byte.
import argparse
import os

from gen_common import Pool, add_common_args, fresh_tree, write_file, write_manifest

FILE_SIZE = 1_048_576


def main():
    parser = argparse.ArgumentParser(description="Builds the last-byte benchmark tree.")
    add_common_args(parser)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=20)
    args = parser.parse_args()

    root = fresh_tree(args.data_dir, "lastbyte", args.force)
    content = bytearray(Pool(args.seed).slice(0, FILE_SIZE))
    by_tail = {}
    for i in range(args.files):
        folder = os.path.join(root, f"d{i % args.folders:02d}")
        os.makedirs(folder, exist_ok=True)
        content[-1] = i % 256
        path = os.path.join(folder, f"block_{i:04d}.bin")
        write_file(path, content)
        by_tail.setdefault(i % 256, []).append(path)

    groups = [paths for paths in by_tail.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": args.files,
               "bytes": args.files * FILE_SIZE, "folders": args.folders, "file_size": FILE_SIZE}
    manifest = write_manifest(args.data_dir, "lastbyte", summary, groups)
    print(f"{root}: {args.files} files of {FILE_SIZE} bytes, {len(groups)} groups; "
          f"manifest {manifest}")


if __name__ == "__main__":
    main()
