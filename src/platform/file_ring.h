// SPDX-License-Identifier: MIT
// Reading small files whole, and the first chunk of larger ones, without the process's
// descriptor table: each thread has an io_uring ring of its own; a file is opened into the
// ring's own table (a direct descriptor), read and closed, with the other files of a batch in
// two submissions (the second reads on what could not be read without waiting, and closes). Every
// open and close through the process's table takes that table's one lock: with fifteen threads
// comparing a million small files, waiting for it took a quarter of the search's time (perf). Where
// io_uring is not to be had (an old kernel, a sandbox that forbids it), nothing is read and
// the caller reads as before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twinfold {

// A file to read: the entry Name of the folder Subpath ("" or ending with "/") below the folder
// open at FolderFd, from its start into Into. A file read to its end is asked for Length + 1
// bytes (Into has room for them): the byte past Length must not come, as a file that grew is
// no longer the one recorded. A first chunk (ToTheEnd false) is asked for Length bytes.
struct TRingFile {
    int FolderFd = -1;
    const char* Subpath = "";
    const char* Name = nullptr;
    char* Into = nullptr;
    size_t Length = 0;  // below 1 GiB
    bool ToTheEnd = true;
    // A first chunk of a file that may go on: left open in the process's table (close-on-exec)
    // once its Length bytes are in, so that its next chunk is read where this one was opened;
    // only a file whose read had to wait (pages not in memory, a FUSE or network file system),
    // which opening again would cost most.
    bool Keep = false;
    int64_t Result = 0;  // bytes read (Length + 1 for a file that grew), or -errno
    int Fd = -1;         // the file left open (Keep), the caller's to close; else -1
};

// Whether this process reads through rings: decided once, on first use. The environment
// variable TWINFOLD_FILE_RING=0 turns them off (tests run both ways, benchmarks compare).
bool FileRingAvailable();

// Reads each file as TFileReader::OpenEntry without status opens it (O_NOFOLLOW, and
// RESOLVE_NO_SYMLINKS along Subpath, non-blocking, without updating the access time where
// the file's owner allows it), from its start, each opened once: a file whose pages are not in
// memory is read with pread where the ring opened it (taken into the process's table, Linux
// 6.8 on), one on a file system that cannot read without waiting (FUSE, network file systems)
// in the ring, waiting. What the ordinary path does more is left to the caller, by the Result:
// -ELOOP where a symbolic link stands (the ordinary path follows it and looks at its target);
// -EAGAIN for a read that would wait where the kernel cannot take the file over, or for a FIFO
// in the file's place that a writer holds open (-ECANCELED, -EINTR for a read given up after
// long); fewer than Length bytes for a file that shrank or a FIFO without a writer. A folder in
// the file's place gives -EISDIR. A file to Keep is left open only where the kernel can take
// it into the process's table (Linux 6.8 on), its read had to wait, and all of its chunk came. The
// files are read in submissions of up to a few dozen. False when this thread has no ring: then
// nothing was done.
bool ReadFilesFromStart(TRingFile* files, size_t count);

// Closes descriptors of the process's table in one submission each few dozen, one after the
// other (a network file system's server is asked to close one file at a time, as by close).
// False when this thread has no ring: then none was closed.
bool CloseThroughRing(const int* fds, size_t count);

}  // namespace twinfold
