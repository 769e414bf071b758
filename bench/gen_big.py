#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the big-file benchmark trees, where reading is everything:
#   quads     40 files of 256 MiB: 10 quadruplets of identical files, the quadruplets differ
#             from their first byte (10 GiB)
#   quadslast the same 40 files, but all equal except the last byte, which is i mod 10, so the
#             quadruplets differ only there (10 GiB)
#   copies    2,000 copies of one 4 MiB file in one folder (8 GiB)
#   huge      4 copies of one 512 MiB file (2 GiB): a few files read side by side
import argparse
import os

from gen_common import POOL_SIZE, Pool, add_common_args, fresh_tree, write_file, write_manifest

MiB = 1024 * 1024
BIG_SIZE = 256 * MiB
COPY_SIZE = 4 * MiB
HUGE_SIZE = 512 * MiB


def big_content(pool, rotation):
    """256 MiB: the pool, rotated by `rotation` bytes, four times over."""
    rotated = bytes(pool.slice(rotation, POOL_SIZE - rotation)) + bytes(pool.slice(0, rotation))
    return bytearray(rotated * (BIG_SIZE // POOL_SIZE))


def build_quads(root, pool, last_byte_only):
    groups = {}
    shared = None if not last_byte_only else big_content(pool, 0)
    for i in range(40):
        group = i % 10
        folder = os.path.join(root, f"d{i // 10}")
        os.makedirs(folder, exist_ok=True)
        if last_byte_only:
            content = shared
            content[-1] = group
        else:
            content = big_content(pool, group * MiB + 1)
        path = os.path.join(folder, f"big_{i:02d}.bin")
        write_file(path, content)
        groups.setdefault(group, []).append(path)
    return 40, 40 * BIG_SIZE, list(groups.values())


def build_copies(root, pool):
    content = pool.slice(0, COPY_SIZE)
    paths = []
    for i in range(2000):
        path = os.path.join(root, f"copy_{i:04d}.bin")
        write_file(path, content)
        paths.append(path)
    return 2000, 2000 * COPY_SIZE, [paths]


def build_huge(root, pool):
    content = big_content(pool, 1) * (HUGE_SIZE // BIG_SIZE)
    paths = []
    for i in range(4):
        path = os.path.join(root, f"huge_{i}.bin")
        write_file(path, content)
        paths.append(path)
    return 4, 4 * HUGE_SIZE, [paths]


def main():
    parser = argparse.ArgumentParser(description="Builds a big-file benchmark tree.")
    parser.add_argument("kind", choices=["quads", "quadslast", "copies", "huge"])
    add_common_args(parser)
    args = parser.parse_args()

    root = fresh_tree(args.data_dir, args.kind, args.force)
    pool = Pool(args.seed)
    if args.kind == "copies":
        files, size, groups = build_copies(root, pool)
    elif args.kind == "huge":
        files, size, groups = build_huge(root, pool)
    else:
        files, size, groups = build_quads(root, pool, args.kind == "quadslast")
    summary = {"tree": root, "seed": args.seed, "files": files, "bytes": size}
    manifest = write_manifest(args.data_dir, args.kind, summary, groups)
    print(f"{root}: {files} files, {size} bytes, {len(groups)} groups; manifest {manifest}")


if __name__ == "__main__":
    main()
