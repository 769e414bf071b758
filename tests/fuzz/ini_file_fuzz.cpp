// SPDX-License-Identifier: MIT
// Fuzzes the INI reader and writer: any file must read, and a written value must read back
// (trimmed) while the other section keeps its value.
#include <cstdint>
#include <cstdlib>

#include "fuzz_scratch.h"
#include "platform/ini_file.h"

using namespace twinfold;

namespace {

std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The default that stands for "missing": lines end at a line feed, so no value read from
// the file can hold one.
const char* const kMissing = "\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last bytes up to 16 become the value to write; the rest is the file.
    const size_t valueSize = size < 16 ? size : 16;
    std::string value(reinterpret_cast<const char*>(data + size - valueSize), valueSize);
    const std::string path = fuzzing::WriteInput("input.ini", data, size - valueSize);

    TIniFile ini(path);
    const std::string mask = ini.ReadString("Parameters", "FILE_MASK", kMissing);
    for (const std::string& key : ini.ReadSection("Folders")) {
        if (ini.ReadString("Folders", key, kMissing) == kMissing) abort();  // listed keys exist
    }
    const bool refused = value.find_first_of("\r\n") != std::string::npos;
    if (ini.WriteString("Folders", "SEARCH_IN_0", value) == refused) abort();
    if (!refused) {
        TIniFile reread(path);
        if (reread.ReadString("Folders", "SEARCH_IN_0", kMissing) != Trimmed(value)) abort();
        if (reread.ReadString("Parameters", "FILE_MASK", kMissing) != mask) abort();
    }
    if (!ini.EraseSection("Folders")) abort();
    TIniFile erased(path);
    if (!erased.ReadSection("Folders").empty()) abort();
    if (erased.ReadString("Parameters", "FILE_MASK", kMissing) != mask) abort();
    return 0;
}
