// SPDX-License-Identifier: MIT
// A folder for the fuzz targets' input files: on tmpfs when there is one, so that the
// syncs of the INI saves cost nothing; removed when the fuzzer's process ends, however it
// ends. A crash leaves libFuzzer through _Exit and a timeout through a signal, so exit
// handlers cannot be relied on: a watcher process removes the folder instead.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace twinfold::fuzzing {

// Removes every entry of the folder and the folder itself.
inline void RemoveScratch(const std::string& folder) {
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder + name).c_str());
        }
        closedir(listing);
    }
    rmdir(folder.c_str());
}

// Forks a watcher that waits until the read end of a pipe reports end of file, which happens
// when every write end is closed: when this process has ended (close-on-exec keeps programs
// it starts from holding one). The watcher has its own session and no standard streams, so
// that neither a signal to the fuzzer's group nor a wait for its output involves it.
inline void RemoveWhenProcessEnds(const std::string& folder) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) abort();
    const pid_t watcher = fork();
    if (watcher < 0) abort();
    if (watcher == 0) {
        close(ends[1]);
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int stream = 0; stream < 3; ++stream) dup2(null, stream);
        char byte;
        while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        RemoveScratch(folder);
        _exit(0);
    }
    close(ends[0]);  // the write end stays open for as long as this process lives
}

// Made while the program starts, before the fuzzer has any threads, so that forking the
// watcher is safe. The name carries the process id, so that a test can find it.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const std::string name = "twinfold-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        std::string made;
        for (const char* base : {"/dev/shm/", "/tmp/"}) {
            std::string pattern = base + name;
            if (mkdtemp(pattern.data()) != nullptr) {
                made = pattern + "/";
                break;
            }
        }
        if (made.empty()) abort();
        RemoveWhenProcessEnds(made);
        return made;
    }();
    return folder;
}

inline const std::string& g_scratchFolder = ScratchFolder();

// Writes the input to a file of that name in the scratch folder and returns its path.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    return path;
}

}  // namespace twinfold::fuzzing
