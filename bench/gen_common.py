# SPDX-License-Identifier: MIT
# Shared pieces of the benchmark tree generators: a seeded pool of random bytes that file
# contents are cut from, fast file writing, and the manifest of the groups a generator made.
import json
import os
import random
import shutil
import sys

POOL_SIZE = 64 * 1024 * 1024


class Pool:
    """Random bytes from a seed; a file's content is a slice at an offset chosen by the caller.

    Two slices of one length at different offsets differ (the bytes are random), so a content
    is named by (size, offset) and the generators keep those pairs apart where they must differ.
    """

    def __init__(self, seed):
        self.data = memoryview(random.Random(seed).randbytes(POOL_SIZE))

    def slice(self, offset, size):
        if size > POOL_SIZE - offset:
            raise ValueError(f"slice {offset}+{size} exceeds the pool")
        return self.data[offset : offset + size]


def write_file(path, content):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        view = memoryview(content)
        while view:
            view = view[os.write(fd, view) :]
    finally:
        os.close(fd)


def fresh_tree(data_dir, name, force):
    """Returns data_dir/name, empty; an existing tree is replaced only with --force."""
    root = os.path.join(os.path.abspath(data_dir), name)
    if os.path.exists(root):
        if not force:
            sys.exit(f"{root} exists; pass --force to build it again")
        shutil.rmtree(root)
    os.makedirs(root)
    return root


def write_manifest(data_dir, name, summary, groups):
    """Writes data_dir/name.manifest.json beside the tree (never inside it, where it would be
    scanned): counts, total bytes and the expected groups, each a sorted list of full paths."""
    summary = dict(summary)
    summary["groups"] = sorted(sorted(g) for g in groups)
    path = os.path.join(os.path.abspath(data_dir), name + ".manifest.json")
    with open(path, "w") as f:
        json.dump(summary, f, indent=1)
    return path


def add_common_args(parser):
    parser.add_argument("data_dir", help="folder that receives the tree (e.g. /work/bench-data)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--force", action="store_true", help="replace an existing tree")


def write_files_with_copies(rng, pool, files, per_folder, folder_of, words, exts, copy_share,
                            new_content):
    """Writes many small files, per_folder to a folder, where a share of them (copy_share) are
    copies of an earlier file and the rest new contents. folder_of(i) gives file i's folder
    index and path; new_content() a new (size, offset) in the pool. Half of the copies keep
    the original's name, unless their folder has it already. Returns the paths of each
    content, the bytes written and the number of copies."""
    originals = []  # (size, offset, name, folder index)
    by_content = {}
    total = copies = 0
    for i in range(files):
        folder_index, folder = folder_of(i)
        if i % per_folder == 0:
            os.makedirs(folder)
            names_here = set()
        name = f"{rng.choice(words)}_{i:07d}{rng.choice(exts)}"
        if originals and rng.random() < copy_share:
            size, offset, first_name, first_folder = rng.choice(originals)
            if first_folder != folder_index and rng.random() < 0.5 and first_name not in names_here:
                name = first_name
            copies += 1
        else:
            size, offset = new_content(len(originals))
            originals.append((size, offset, name, folder_index))
        names_here.add(name)
        path = os.path.join(folder, name)
        write_file(path, pool.slice(offset, size))
        # Slices of a few bytes can be equal by chance; longer ones are told apart by offset.
        key = (size, bytes(pool.slice(offset, size))) if size <= 8 else (size, offset)
        by_content.setdefault(key, []).append(path)
        total += size
    return by_content, total, copies
