// SPDX-License-Identifier: MIT
// Paths from the command line and from drops, checked and written as places.
#include "ui/main_window/outside_places.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/path_text.h"

namespace twinfold {

// Turns paths from outside into places: absolute, normalized folder paths finished by WithSlash,
// or an empty string for what is not an existing folder. WindowArguments and PlacesOfArguments
// call PlaceOfPath for their arguments, report each rejected one on stderr and go on with the
// rest. WindowArguments also accepts one result file, so it looks for a regular file before it
// tries a folder.
std::string PlaceOfPath(const std::string& path) {
    if (path.empty()) return {};
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    // Normalizing works on the text alone: from /home/u, "docs/../pics" becomes "/home/u/pics",
    // and symbolic links stay as written.
    return WithSlash(absolute.lexically_normal().native());
}

TWindowArguments WindowArguments(int argc, char** argv) {
    TWindowArguments arguments;
    auto takeResultFile = [&](const std::string& path) {
        struct stat info {};
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        // The checks run before the test for an earlier file, so a bad path never takes the single
        // slot; among valid files the first one wins.
        if (path.empty() || error || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            std::fprintf(stderr, "twinfold: not a file, left out: %s\n", path.c_str());
        else if (!arguments.ResultFile.empty())
            std::fprintf(stderr, "twinfold: one result file at a time, left out: %s\n",
                         path.c_str());
        else
            arguments.ResultFile = absolute.lexically_normal().native();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--results") {
            // The option consumes the argument after it, whatever it looks like; as the last
            // argument it has none to take.
            if (i + 1 < argc)
                takeResultFile(argv[++i]);
            else
                std::fputs("twinfold: --results needs a file\n", stderr);
            continue;
        }
        struct stat info {};
        if (stat(argument.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            takeResultFile(argument);
            continue;
        }
        std::string place = PlaceOfPath(argument);
        if (place.empty())
            std::fprintf(stderr, "twinfold: not a folder, left out: %s\n", argv[i]);
        else
            arguments.Places.push_back(std::move(place));
    }
    return arguments;
}

// Knows no options: every argument after the program name is tried as a folder, and order and
// duplicates are kept.
std::vector<std::string> PlacesOfArguments(int argc, char** argv) {
    std::vector<std::string> places;
    for (int i = 1; i < argc; ++i) {
        std::string place = PlaceOfPath(argv[i]);
        if (place.empty())
            std::fprintf(stderr, "twinfold: not a folder, left out: %s\n", argv[i]);
        else
            places.push_back(std::move(place));
    }
    return places;
}

}  // namespace twinfold
