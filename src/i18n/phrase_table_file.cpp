// SPDX-License-Identifier: MIT
// Reading a language file into the phrase table. Kept apart from the table, so that a program
// that reads no language files (the command-line tool) does not link ICU's converters: loading
// them at its start costs about as long as its whole run over a small folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_file_text.h"
#include "i18n/translator.h"
#include "platform/descriptor.h"

namespace twinfold {

bool TPhraseTable::LoadFromFile(const std::string& fileName) {
    // Non-blocking open, so that a FIFO named like a language file cannot hang the program;
    // only regular files are read.
    TDescriptor file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return false;
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Offsets into the store are 32-bit, so a larger file could never be stored whole.
    if (info.st_size < 0 || info.st_size > std::numeric_limits<int32_t>::max() - 10) {
        return false;
    }
    const size_t size = size_t(info.st_size);
    std::vector<char> buffer;
    try {
        buffer.assign(size + 10, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(file.Get(), buffer.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got != size) return false;
    const std::string text = LanguageTextAsUtf8(std::string_view(buffer.data(), size));
    buffer = {};
    ParseLanguageText(text);
    return true;
}

}  // namespace twinfold
