#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads every file of a tree once, 128 KiB at a time into one reused buffer: the plainest
# "read all the bytes" reference, for the lastbyte benchmark beside GNU cat.
import os
import sys

CHUNK = 128 * 1024


def main():
    buffer = memoryview(bytearray(CHUNK))
    total = 0
    for folder, _, names in os.walk(sys.argv[1]):
        for name in names:
            fd = os.open(os.path.join(folder, name), os.O_RDONLY)
            try:
                while count := os.readv(fd, [buffer]):
                    total += count
            finally:
                os.close(fd)
    print(total)


if __name__ == "__main__":
    main()
