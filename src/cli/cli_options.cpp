// SPDX-License-Identifier: MIT
// Parsing of twinfold-cli's arguments; options come before the places, "--" ends them.
#include "cli/cli_options.h"

#include <charconv>
#include <cstring>

#include "engine/search_jobs.h"

namespace twinfold {

// Turns the arguments into a TCliOptions in one pass, and reports a usage mistake as text in its
// Error field instead of printing or exiting. The loop takes each argument as a place, a flag or
// an option with a value; conflicts between options are checked after it, because options may come
// in any order. Places stay as given: AbsolutePlace, a separate step for the caller, makes them
// absolute by text alone, without looking at the disk. Nothing ties this help text to the loop, so
// a new option needs an entry here and a branch there.
const char* const kCliUsage =
    "Usage: twinfold-cli [OPTION]... PLACE...\n"
    "Finds files with identical content in the folders PLACE... (searched recursively) and\n"
    "prints each group of identical files, one full path per line, with a line of hyphens\n"
    "between groups. Nothing is changed or deleted.\n"
    "\n"
    "  --mask MASK        only files whose names match MASK, e.g. \"*.jpg;*.png\" (default: all)\n"
    "  --lf               end lines with LF instead of CR LF\n"
    "  --format FORMAT    text (the default), csv (group, path, size, modified, crc,\n"
    "                     marked) or json (groups of files; path bytes that are not UTF-8\n"
    "                     as \\udcXX); marked is true for the files --keep marks\n"
    "  --min-size SIZE, --max-size SIZE\n"
    "                     leave out files smaller or larger than SIZE (bytes, or K, M, G)\n"
    "  --no-empty         leave out empty files\n"
    "  --no-hidden        leave out files and folders whose names start with '.'\n"
    "  --exclude MASK     leave out files and folders whose names match MASK, e.g.\n"
    "                     \".git;node_modules;*.tmp\"\n"
    "  --exclude-place FOLDER\n"
    "                     do not enter FOLDER (repeatable), also inside a place\n"
    "  --protect PLACE    search PLACE too, and never mark a file in it\n"
    "  --jobs N           keep N requests (folder listings, file reads) in flight at once\n"
    "                     (up to 1024; 0, the default: one per processor, and 64 where a\n"
    "                     place is on a network or FUSE file system: NFS, SMB, sshfs ...)\n"
    "  --print-marked     print the files the keep rules mark instead of the groups: the\n"
    "                     marked paths, a line of hyphens where a group border lies between\n"
    "                     two of them (in csv or json, the marked files alone, marked true);\n"
    "                     in each group one copy stays unmarked\n"
    "  --keep RULE[,RULE...]\n"
    "                     with --print-marked, or with --format csv or json: which copy of a\n"
    "                     group stays (the others are marked), by the first rule\n"
    "                     that tells the copies apart (ties: the first in the list's order):\n"
    "                     protected, newest, oldest, shortest-path, longest-path, least-deep,\n"
    "                     no-copy-mark (names without \" (1)\", \"Copy of \", \"0 - \" ...),\n"
    "                     in-place (below --keep-place)\n"
    "                     (default: protected,no-copy-mark,oldest,shortest-path)\n"
    "  --keep-place PLACE the place of the rule in-place\n"
    "  --plan OPERATION   print, instead of the groups, each file the keep rules mark with\n"
    "                     what the operation would do to it, or why it would stay, and a\n"
    "                     summary (files, bytes freed or moved); nothing is done. OPERATION:\n"
    "                     delete, trash, hard-link, reflink or move:FOLDER (below FOLDER)\n"
    "  --folders          print folders instead of the groups, the most bytes with a copy\n"
    "                     outside first: for each its kind and path, its files and bytes\n"
    "                     (over its whole subtree), the bytes with an identical copy outside\n"
    "                     it, the files not examined (left out by the mask or the filters,\n"
    "                     special files, unreadable entries, folders not entered or not\n"
    "                     listed) and the folders holding the copies. Kinds:\n"
    "                       identical folders: the same files, by content and by relative\n"
    "                         path, as the folders named\n"
    "                       same contents, other names: the same contents as the folders\n"
    "                         named, under other names or in another layout\n"
    "                       all kept elsewhere: every file has a copy outside the folder,\n"
    "                         and nothing in it went unexamined\n"
    "                       partly elsewhere: some files have a copy outside; named is the\n"
    "                         folder holding copies of the most of its bytes\n"
    "                     Nothing below an identical, same-contents or all-kept folder is\n"
    "                     listed again. CSV: kind, path, files, bytes,\n"
    "                     bytes_with_copy_outside, files_not_examined, copies_in (one path\n"
    "                     a line), copies_in_more, copies_in_bytes; JSON: the same names\n"
    "  --help             show this help\n"
    "  --                 end of options (for places starting with '-')\n"
    "\n"
    "Exit status: 0 done, 1 no place could be listed, 2 wrong usage, 3 the list could not\n"
    "be written, 4 the search stopped on an error (the reason goes to standard error),\n"
    "5 done, but some folder or file could not be read (the warnings name them), so the\n"
    "groups may miss copies.\n";

namespace {

// "delete", "trash", "hard-link", "reflink" or "move:FOLDER".
void ParsePlan(const std::string& text, TCliOptions& options) {
    // Only the first colon separates, so a folder may contain colons itself: "move:/a:b" gives
    // "move" and "/a:b". Without a colon, substr(0, npos) is the whole text.
    const size_t colon = text.find(':');
    const TOperationKind* kind = KindNamed(text.substr(0, colon));
    const bool target = colon != std::string::npos;
    // The null test must come first, as the others read the kind. A target has to be present
    // exactly when the kind needs one: "delete:/x" and a bare "move" fail here, and so does
    // "move:", where the colon is the last character (4 + 1 == 5).
    if (kind == nullptr || kind->NeedsTarget != target || (target && colon + 1 == text.size())) {
        options.Error = "option '--plan': '" + text +
                        "' is not delete, trash, hard-link, reflink or move:FOLDER";
        return;
    }
    options.Plan = true;
    options.PlanKind = kind->Kind;
    if (target) options.PlanTarget = text.substr(colon + 1);
}

}  // namespace

// Stops at the first mistake, so Error names the leftmost one and the fields hold only what was
// read up to there. The caller must look at Help and Error before it uses the rest.
TCliOptions ParseCliArguments(int argc, const char* const* argv) {
    TCliOptions options;
    bool optionsEnded = false, keepGiven = false, keepPlaceGiven = false;
    // An option's value: the next argument, or what follows "=".
    auto value = [&](int& i, const std::string& arg, const char* name, std::string& target) {
        // The "=" is part of the compared text, which keeps options with a common beginning apart:
        // "--keep-place=/x" does not start with "--keep=".
        const std::string withEquals = std::string(name) + "=";
        if (arg == name) {
            // Returns true although the value is missing: the option was recognized, and false
            // would let the chain run on to "unknown option" and replace this message. Branches
            // that parse the value therefore test Error first.
            if (i + 1 >= argc) {
                options.Error = "option '" + std::string(name) + "' needs an argument";
                return true;
            }
            // Moves the loop's own index, so the value is not read again as an argument. It is
            // taken whatever it looks like: "--mask --lf" makes "--lf" the mask.
            target = argv[++i];
            return true;
        }
        // rfind with position 0 tests only the beginning of the argument. What follows may be
        // empty: "--mask=" sets an empty mask and is no mistake.
        if (arg.rfind(withEquals, 0) == 0) {
            target = arg.substr(withEquals.size());
            return true;
        }
        return false;
    };
    // The engine's parser says what is wrong with the text; the option's name is put before it,
    // since both size options share this helper.
    auto size = [&](const std::string& text, const char* name, int64_t& bytes) {
        std::string error;
        if (!ParseSizeText(text, bytes, error))
            options.Error = std::string("option '") + name + "': " + error;
    };
    for (int i = 1; i < argc && options.Error.empty(); ++i) {
        const std::string arg = argv[i];
        std::string taken;
        // A place does not end the options: "a --lf b" gives two places and the flag. The empty
        // test guards arg[0], and a lone "-" counts as a place.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Places.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.Help = true;
        } else if (arg == "--lf") {
            options.PlainLineFeeds = true;
        } else if (arg == "--print-marked") {
            options.PrintMarked = true;
        } else if (arg == "--folders") {
            options.Folders = true;
        } else if (value(i, arg, "--mask", options.Mask)) {
        } else if (value(i, arg, "--protect", taken)) {
            // Stored in both lists: the search covers Places, and ProtectedPlaces only singles out
            // some of them.
            options.Places.push_back(taken);
            options.ProtectedPlaces.push_back(taken);
        } else if (value(i, arg, "--keep", taken)) {
            keepGiven = true;
            if (options.Error.empty() && !ParseKeepOrder(taken, options.KeepOrder))
                options.Error = "'" + taken + "' is not a list of keep rules";
        } else if (value(i, arg, "--keep-place", options.KeepPlace)) {
            keepPlaceGiven = true;
        } else if (value(i, arg, "--plan", taken)) {
            if (options.Error.empty()) ParsePlan(taken, options);
        } else if (value(i, arg, "--format", taken)) {
            if (options.Error.empty() && !ListFormatFromName(taken, options.Format))
                options.Error = "unknown format '" + taken + "' (text, csv or json)";
        } else if (value(i, arg, "--min-size", taken)) {
            if (options.Error.empty()) size(taken, "--min-size", options.Filters.MinSize);
        } else if (value(i, arg, "--max-size", taken)) {
            if (options.Error.empty()) size(taken, "--max-size", options.Filters.MaxSize);
        } else if (value(i, arg, "--jobs", taken)) {
            const char* end = taken.data() + taken.size();
            // from_chars skips no blanks and accepts no "+", and it stops at the first character
            // that is no digit. For "12x" it stores 12 and leaves at on the "x", so at != end
            // rejects the text; an empty text or a number too large for int comes back as an error
            // code.
            auto [at, error] = std::from_chars(taken.data(), end, options.Jobs);
            if (options.Error.empty() &&
                (error != std::errc() || at != end || options.Jobs < 0 || options.Jobs > kMaxJobs))
                options.Error = "option '--jobs': '" + taken + "' is not a number from 0 to " +
                                std::to_string(kMaxJobs);
        } else if (value(i, arg, "--exclude", taken)) {
            options.Filters.SetExclude(taken);
        } else if (value(i, arg, "--exclude-place", taken)) {
            options.Filters.ExcludedPlaces.push_back(taken);
        } else if (arg == "--no-empty") {
            options.Filters.SkipEmpty = true;
        } else if (arg == "--no-hidden") {
            options.Filters.SkipHidden = true;
        } else {
            options.Error = "unknown option '" + arg + "'";
        }
    }
    // The checks below assign Error themselves and would otherwise replace the message of the
    // argument that failed.
    if (!options.Error.empty()) return options;
    options.KeepGiven = keepGiven || keepPlaceGiven;
    // Only the first rule that matches is reported, so the order decides the message: "--folders
    // --keep newest" in text format fails on the rule for '--keep', and reaches the one about
    // '--folders' only with csv or json. Help lifts just the demand for a place; the conflicts are
    // still recorded.
    if (options.Plan && (options.PrintMarked || options.Folders))
        options.Error = "'--plan' cannot be given with '--print-marked' or '--folders'";
    else if (options.Plan && options.Format != TListFormat::Text)
        options.Error = "'--plan' writes text only";
    else if (options.KeepGiven && !options.PrintMarked && !options.Plan &&
             options.Format == TListFormat::Text)
        options.Error =
            "'--keep' and '--keep-place' go with '--print-marked' or '--format csv' or 'json'";
    else if (options.Folders && options.PrintMarked)
        options.Error = "'--folders' and '--print-marked' cannot be given together";
    else if (options.Folders && options.KeepGiven)
        options.Error = "'--folders' and '--keep' or '--keep-place' cannot be given together";
    else if (options.Filters.MaxSize < options.Filters.MinSize)
        options.Error = "the largest size (--max-size) is below the smallest (--min-size)";
    else if (!options.Help && options.Places.empty())
        options.Error = "no place to search in given";
    return options;
}

std::string AbsolutePlace(const std::string& place, const std::string& currentFolder) {
    if (place.empty()) return {};  // names no folder; the search counts it as not listed
    // With "/" as the current folder the join starts with "//", which the loop below reduces to
    // one.
    const std::string joined = place[0] == '/' ? place : currentFolder + "/" + place;
    std::string result;
    size_t pos = 0;
    // Rebuilds the path part by part: "./a//b" from "/home/u" is joined to "/home/u/./a//b" and
    // becomes "/home/u/a/b/". For the last part next is the size, so pos ends one past it and the
    // loop stops.
    while (pos < joined.size()) {
        size_t next = joined.find('/', pos);
        if (next == std::string::npos) next = joined.size();
        const std::string part = joined.substr(pos, next - pos);
        if (!part.empty() && part != ".") result += "/" + part;
        pos = next + 1;
    }
    // The result always ends with "/". The root has no parts and leaves the string empty, so it is
    // given directly instead of becoming "//" or nothing.
    return result.empty() ? "/" : result + "/";
}

}  // namespace twinfold
