#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Builds the "mixed" benchmark tree: about 20,000 files and 5 GB in 312 folders, a third of them
# copies, a fifth of equal size as another file but different (early, middle or last byte).
import argparse
import math
import os
import random

from gen_common import POOL_SIZE, Pool, add_common_args, fresh_tree, write_file, write_manifest

WORDS = ["photo", "report", "backup", "track", "scan", "notes", "invoice", "draft", "clip",
         "archive", "letter", "chart", "page", "model", "sample", "export", "image", "log"]
EXTS = [".jpg", ".png", ".txt", ".pdf", ".mp3", ".docx", ".zip", ".dat", ""]
KiB, MiB = 1024, 1024 * 1024


class Plan:
    def __init__(self, rng, folders):
        self.rng = rng
        self.folders = folders
        self.used_sizes = set()
        self.files = []  # (relative path, size, offset, modifications)
        self.next_id = 0
        self.counts = {"copies": 0, "originals": 0, "near": 0, "unique": 0}

    def new_size(self, lo, hi):
        # Log-uniform sizes, each used by one class only, so equal sizes are exactly the ones
        # planned below.
        while True:
            size = int(math.exp(self.rng.uniform(math.log(lo), math.log(hi))))
            if size not in self.used_sizes:
                self.used_sizes.add(size)
                return size

    def new_name(self):
        self.next_id += 1
        return f"{self.rng.choice(WORDS)}_{self.next_id:05d}{self.rng.choice(EXTS)}"

    def add(self, folder, name, size, offset, mods, kind):
        self.files.append((os.path.join(folder, name), size, offset, tuple(mods)))
        self.counts[kind] += 1

    def variant_mods(self, size, index):
        # A single byte flipped early (first 4 KiB), in the middle, or in the last byte; the xor
        # value is distinct per variant of a class, so variants differ from each other too.
        where = self.rng.choice(["early", "middle", "last"])
        if where == "early":
            pos = self.rng.randrange(min(size, 4 * KiB))
        elif where == "middle":
            pos = size // 2 + self.rng.randrange(-(size // 8), size // 8 + 1)
        else:
            pos = size - 1
        return [(pos, index + 1)]

    def size_class(self, size, copies, variants):
        """One size: a base content, `copies` copies of it, `variants` near copies."""
        offset = self.rng.randrange(POOL_SIZE - size)
        base_folder = self.rng.choice(self.folders)
        base_name = self.new_name()
        if copies:
            kind = "originals"
        elif variants:
            kind = "near"
        else:
            kind = "unique"
        self.add(base_folder, base_name, size, offset, [], kind)
        holding_base_name = {base_folder}
        for _ in range(copies):
            # Half of the copies keep the original's name, each in a folder of its own.
            folder = self.rng.choice([f for f in self.folders if f != base_folder])
            if folder not in holding_base_name and self.rng.random() < 0.5:
                holding_base_name.add(folder)
                name = base_name
            else:
                name = self.new_name()
            self.add(folder, name, size, offset, [], "copies")
        for v in range(variants):
            mods = self.variant_mods(size, v)
            self.add(self.rng.choice(self.folders), self.new_name(), size, offset, mods, "near")


def plan_tree(rng, total_files):
    folders = [f"t{t:02d}" for t in range(12)]
    folders += [f"t{t:02d}/s{s:02d}" for t in range(12) for s in range(25)]
    plan = Plan(rng, folders)
    copies_goal, near_goal = total_files // 3, total_files // 5
    # A few large files, so that some comparisons read tens of megabytes.
    for _ in range(4):
        plan.size_class(plan.new_size(16 * MiB, 48 * MiB), copies=1, variants=0)
    for _ in range(4):
        plan.size_class(plan.new_size(16 * MiB, 48 * MiB), copies=0, variants=1)
    for _ in range(8):
        plan.size_class(plan.new_size(16 * MiB, 48 * MiB), copies=0, variants=0)
    bulk = (512, 1.5 * MiB)
    while plan.counts["copies"] < copies_goal:
        copies = rng.choices([1, 2, 3, 5, 10], weights=[50, 25, 15, 7, 3])[0]
        copies = min(copies, copies_goal - plan.counts["copies"])
        variants = rng.choice([1, 2]) if rng.random() < 0.25 else 0
        plan.size_class(plan.new_size(*bulk), copies=copies, variants=variants)
    while plan.counts["near"] < near_goal:
        members = rng.choice([2, 2, 2, 3, 4])
        members = max(2, min(members, near_goal - plan.counts["near"]))
        plan.size_class(plan.new_size(*bulk), copies=0, variants=members - 1)
    while len(plan.files) < total_files:
        plan.size_class(plan.new_size(*bulk), copies=0, variants=0)
    return plan


def main():
    parser = argparse.ArgumentParser(description="Builds the mixed benchmark tree.")
    add_common_args(parser)
    parser.add_argument("--files", type=int, default=20000)
    args = parser.parse_args()

    pool = Pool(args.seed)
    plan = plan_tree(random.Random(args.seed + 1), args.files)
    if len({rel for rel, *_ in plan.files}) != len(plan.files):
        raise SystemExit("two planned files share a path")
    root = fresh_tree(args.data_dir, "mixed", args.force)
    for folder in plan.folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)

    by_content = {}
    total = 0
    for rel, size, offset, mods in sorted(plan.files):
        content = pool.slice(offset, size)
        if mods:
            content = bytearray(content)
            for pos, xor in mods:
                content[pos] ^= xor
        path = os.path.join(root, rel)
        write_file(path, content)
        by_content.setdefault((size, offset, mods), []).append(path)
        total += size

    groups = [paths for paths in by_content.values() if len(paths) > 1]
    summary = {"tree": root, "seed": args.seed, "files": len(plan.files), "bytes": total,
               "folders": len(plan.folders) + 1, **plan.counts}
    manifest = write_manifest(args.data_dir, "mixed", summary, groups)
    print(f"{root}: {len(plan.files)} files, {total / 1e9:.2f} GB, {len(groups)} groups; "
          f"{plan.counts}; manifest {manifest}")


if __name__ == "__main__":
    main()
