// SPDX-License-Identifier: MIT
// A folder for the fuzz targets' input files: on tmpfs when there is one, so that the
// syncs of the INI saves cost nothing; removed when the fuzzer exits.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace twinfold::fuzzing {

// Writes the input to a file of that name in the scratch folder and returns its path.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
    static std::string folder;
    static std::string lastFile;
    if (folder.empty()) {
        char pattern[] = "/dev/shm/twinfold-fuzz-XXXXXX";
        char fallback[] = "/tmp/twinfold-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) made = mkdtemp(fallback);
        if (made == nullptr) abort();
        folder = std::string(made) + "/";
        lastFile = folder + name;
        atexit([] {
            unlink(lastFile.c_str());
            rmdir(folder.c_str());
        });
    }
    const std::string path = folder + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    return path;
}

}  // namespace twinfold::fuzzing
