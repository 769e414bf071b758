// SPDX-License-Identifier: MIT
// twinfold-cli: finds the groups of identical files in the given places and prints them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/cli_options.h"
#include "cli/search_run.h"
#include "engine/search_thread.h"
#include "platform/address_space_limit.h"
#include "platform/memory_tuning.h"
#include "platform/open_file_limit.h"

namespace {

// Turns the command line into one search and the program's exit status: help is answered before a
// usage mistake is reported, and relative places start from the current folder, whose buffer
// doubles (4096, 8192 ...) while getcwd finds it too short; on another failure "/" stands in.
std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    // Through c_str() the result ends at the path's terminator; the buffer itself would carry its
    // zero padding along.
    return buffer.c_str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace twinfold;
    MapLargeBlocksOnTheirOwn();
    RaiseOpenFileLimit();
    FitHeapsToAddressSpaceLimit();
    TCliOptions options = ParseCliArguments(argc, argv);
    if (options.Help) {
        std::fputs(kCliUsage, stdout);
        return kCliDone;
    }
    if (!options.Error.empty()) {
        std::fprintf(stderr, "twinfold-cli: %s\nTry 'twinfold-cli --help' for more information.\n",
                     options.Error.c_str());
        return kCliWrongUsage;
    }
    // Static, because stdio still flushes from this buffer at exit, after main has returned.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    TSearchThread search(CliSearchRequest(options, CurrentFolder()));
    return RunCliSearch(search, options, stdout, stderr);
}
