// SPDX-License-Identifier: MIT
// Parsing of twinfold-cli's arguments; options come before the places, "--" ends them.
#include "cli/cli_options.h"

#include <cstring>

namespace twinfold {

const char* const kCliUsage =
    "Usage: twinfold-cli [--mask MASK] [--lf] [--format FORMAT] PLACE...\n"
    "Finds files with identical content in the folders PLACE... (searched recursively) and\n"
    "prints each group of identical files, one full path per line, with a line of hyphens\n"
    "between groups. Nothing is changed or deleted.\n"
    "\n"
    "  --mask MASK  only files whose names match MASK, e.g. \"*.jpg;*.png\" (default: all)\n"
    "  --lf         end lines with LF instead of CR LF\n"
    "  --min-size SIZE, --max-size SIZE\n"
    "               leave out files smaller or larger than SIZE (bytes, or with K, M, G)\n"
    "  --no-empty   leave out empty files\n"
    "  --no-hidden  leave out files and folders whose names start with '.'\n"
    "  --exclude MASK  leave out files and folders whose names match MASK, e.g.\n"
    "               \".git;node_modules;*.tmp\"\n"
    "  --exclude-place FOLDER  do not enter FOLDER (repeatable), also inside a place\n"
    "  --format FORMAT  text (the default), csv (group, path, size, modified, crc, marked)\n"
    "               or json (groups of files; bytes of a path that are not UTF-8 as \\udcXX)\n"
    "  --help       show this help\n"
    "  --           end of options (for places starting with '-')\n"
    "\n"
    "Exit status: 0 done, 1 no place could be listed, 2 wrong usage, 3 the list could not\n"
    "be written, 4 the search stopped on an error (the reason goes to standard error).\n";

TCliOptions ParseCliArguments(int argc, const char* const* argv) {
    TCliOptions options;
    bool optionsEnded = false;
    // The value of an option "--name VALUE" or "--name=VALUE"; false when arg is another.
    auto valueOf = [&](int& i, const std::string& arg, const char* name, std::string& value) {
        const std::string option = name;
        if (arg == option) {
            if (i + 1 >= argc) {
                options.Error = "option '" + option + "' needs an argument";
                return true;
            }
            value = argv[++i];
            return true;
        }
        if (arg.rfind(option + "=", 0) != 0) return false;
        value = arg.substr(option.size() + 1);
        return true;
    };
    auto sizeOption = [&](const std::string& value, const char* name, int64_t& size) {
        std::string error;
        if (!ParseSizeText(value, size, error))
            options.Error = std::string("option '") + name + "': " + error;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Places.push_back(arg);
        } else if (valueOf(i, arg, "--min-size", value)) {
            if (options.Error.empty()) sizeOption(value, "--min-size", options.Filters.MinSize);
        } else if (valueOf(i, arg, "--max-size", value)) {
            if (options.Error.empty()) sizeOption(value, "--max-size", options.Filters.MaxSize);
        } else if (valueOf(i, arg, "--exclude", value)) {
            options.Filters.SetExclude(value);
        } else if (valueOf(i, arg, "--exclude-place", value)) {
            options.Filters.ExcludedPlaces.push_back(value);
        } else if (arg == "--no-empty") {
            options.Filters.SkipEmpty = true;
        } else if (arg == "--no-hidden") {
            options.Filters.SkipHidden = true;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.Help = true;
        } else if (arg == "--lf") {
            options.PlainLineFeeds = true;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string name;
            if (arg == "--format") {
                if (i + 1 >= argc) {
                    options.Error = "option '--format' needs an argument";
                    return options;
                }
                name = argv[++i];
            } else {
                name = arg.substr(std::strlen("--format="));
            }
            if (!ListFormatFromName(name, options.Format)) {
                options.Error = "unknown format '" + name + "' (text, csv or json)";
                return options;
            }
        } else if (arg == "--mask") {
            if (i + 1 >= argc) {
                options.Error = "option '--mask' needs an argument";
                return options;
            }
            options.Mask = argv[++i];
        } else if (arg.rfind("--mask=", 0) == 0) {
            options.Mask = arg.substr(std::strlen("--mask="));
        } else {
            options.Error = "unknown option '" + arg + "'";
            return options;
        }
    }
    if (!options.Error.empty()) return options;
    if (options.Filters.MaxSize < options.Filters.MinSize)
        options.Error = "the largest size (--max-size) is below the smallest (--min-size)";
    else if (!options.Help && options.Places.empty())
        options.Error = "no place to search in given";
    return options;
}

std::string AbsolutePlace(const std::string& place, const std::string& currentFolder) {
    if (place.empty()) return {};  // names no folder; the search counts it as not listed
    const std::string joined = place[0] == '/' ? place : currentFolder + "/" + place;
    std::string result;
    size_t pos = 0;
    while (pos < joined.size()) {
        size_t next = joined.find('/', pos);
        if (next == std::string::npos) next = joined.size();
        const std::string part = joined.substr(pos, next - pos);
        if (!part.empty() && part != ".") result += "/" + part;
        pos = next + 1;
    }
    return result.empty() ? "/" : result + "/";
}

}  // namespace twinfold
