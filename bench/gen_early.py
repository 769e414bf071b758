#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the "early" benchmark tree: 2,000 files of 2 MiB in 10 folders, all of one size and all
# different from their first bytes (like camera raw files or disk images of one model): one
# run of equal size without a single duplicate, decided by the first bytes of every file.
import argparse
import os

from gen_common import POOL_SIZE, Pool, add_common_args, fresh_tree, write_file, write_manifest

FILE_SIZE = 2 * 1024 * 1024


def main():
    parser = argparse.ArgumentParser(description="Builds the early-difference benchmark tree.")
    add_common_args(parser)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=10)
    args = parser.parse_args()

    root = fresh_tree(args.data_dir, "early", args.force)
    pool = Pool(args.seed)
    # Each file is the pool from its own offset: random bytes, so two files differ within their
    # first few bytes (and the first 64 bytes are kept apart below, to be sure of it).
    stride = (POOL_SIZE - FILE_SIZE) // args.files
    heads = set()
    for i in range(args.files):
        folder = os.path.join(root, f"d{i % args.folders:02d}")
        os.makedirs(folder, exist_ok=True)
        content = pool.slice(i * stride, FILE_SIZE)
        head = bytes(content[:64])
        if head in heads:
            raise SystemExit("two files share their first 64 bytes; choose another seed")
        heads.add(head)
        write_file(os.path.join(folder, f"raw_{i:04d}.bin"), content)

    summary = {"tree": root, "seed": args.seed, "files": args.files,
               "bytes": args.files * FILE_SIZE, "folders": args.folders, "file_size": FILE_SIZE}
    manifest = write_manifest(args.data_dir, "early", summary, [])
    print(f"{root}: {args.files} files of {FILE_SIZE} bytes, no groups; manifest {manifest}")


if __name__ == "__main__":
    main()
