// SPDX-License-Identifier: MIT
// The walk's rule for one entry, case by case: links, mounts below a folder, automount points,
// and sizes that a pseudo-file system reports.
#include "engine/walk_entry_rule.h"

#include <gtest/gtest.h>

namespace twinfold {
namespace {

// Short names for the enum values keep each row below readable as one line of a table.
constexpr TFileSystemKind kOrdinary = TFileSystemKind::Ordinary;
constexpr TFileSystemKind kPseudo = TFileSystemKind::Pseudo;
constexpr TEntryKind kFolder = TEntryKind::Folder;
constexpr TEntryKind kFile = TEntryKind::RegularFile;
constexpr TEntryAction kSkip = TEntryAction::Skip;
constexpr TEntryAction kRecord = TEntryAction::RecordFile;
constexpr TEntryAction kEnter = TEntryAction::EnterFolder;

// Nothing is mounted or created here: each row hands DecideEntry made-up facts, so cases that
// would need special mounts run anywhere. Where OtherDevice is true, OtherFileSystem decides
// instead of Folder: an empty file in a pseudo folder is skipped, but recorded when it is mounted
// there from an ordinary file system.
TEST(WalkEntryRuleTest, DecidesEachEntry) {
    struct TCase {
        const char* what;
        // Filled by position, so swapping two neighbouring bool fields of TEntryFacts would still
        // compile and change what the rows mean. Trailing fields a row leaves out take their
        // defaults.
        TEntryFacts facts;
        TEntryAction expected;
    } cases[] = {
        // {Folder, IsLink, Kind, Size, AutomountTrigger, OtherDevice, OtherFileSystem}
        {"file", {kOrdinary, false, kFile, 5}, kRecord},
        {"empty file", {kOrdinary, false, kFile, 0}, kRecord},
        {"folder", {kOrdinary, false, kFolder}, kEnter},
        {"device or FIFO", {kOrdinary, false, TEntryKind::Other, 0}, kSkip},
        {"automount point", {kOrdinary, false, kFolder, 0, true}, kSkip},
        {"mounted folder", {kOrdinary, false, kFolder, 0, false, true, kOrdinary}, kEnter},
        {"pseudo mounted below", {kOrdinary, false, kFolder, 0, false, true, kPseudo}, kSkip},
        {"link to a file", {kOrdinary, true, kFile, 5}, kRecord},
        {"link to a folder elsewhere",
         {kOrdinary, true, kFolder, 0, false, true, kOrdinary},
         kEnter},
        {"link into pseudo", {kOrdinary, true, kFolder, 0, false, true, kPseudo}, kSkip},
        {"link to a pseudo file", {kOrdinary, true, kFile, 4096, false, true, kPseudo}, kSkip},
        {"pseudo file", {kPseudo, false, kFile, 4096}, kRecord},
        {"pseudo file of size 0", {kPseudo, false, kFile, 0}, kSkip},
        {"pseudo folder", {kPseudo, false, kFolder}, kEnter},
        {"pseudo mounted below pseudo", {kPseudo, false, kFolder, 0, false, true, kPseudo}, kSkip},
        {"ordinary mounted below pseudo",
         {kPseudo, false, kFolder, 0, false, true, kOrdinary},
         kEnter},
        {"empty file mounted below pseudo",
         {kPseudo, false, kFile, 0, false, true, kOrdinary},
         kRecord},
        // A link in a pseudo-file system is skipped whatever its target would be.
        {"pseudo link within", {kPseudo, true, kFolder}, kSkip},
        {"pseudo link to a file", {kPseudo, true, kFile, 5, false, true, kOrdinary}, kSkip},
        {"pseudo link out", {kPseudo, true, kFolder, 0, false, true, kOrdinary}, kSkip},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and c.what tells which row failed.
    for (const TCase& c : cases) EXPECT_EQ(DecideEntry(c.facts), c.expected) << c.what;
    // The argument is the file system holding the link, not the one it leads to.
    EXPECT_TRUE(FollowsLinksIn(kOrdinary));
    // This agrees with the pseudo link rows above, which expect a skip even for a 5-byte target on
    // an ordinary file system.
    EXPECT_FALSE(FollowsLinksIn(kPseudo));
}

}  // namespace
}  // namespace twinfold
