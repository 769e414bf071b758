// SPDX-License-Identifier: MIT
// The walk's rule for one entry.
#include "engine/walk_entry_rule.h"

namespace twinfold {

TEntryAction DecideEntry(const TEntryFacts& facts) {
    if (facts.IsLink && !FollowsLinksIn(facts.Folder)) return TEntryAction::Skip;
    // Nothing leads into a pseudo-file system: neither a link nor a mount below the folder.
    if (facts.OtherDevice && facts.OtherFileSystem == TFileSystemKind::Pseudo)
        return TEntryAction::Skip;
    switch (facts.Kind) {
        case TEntryKind::Folder:
            // Reading it would mount something.
            return facts.AutomountTrigger ? TEntryAction::Skip : TEntryAction::EnterFolder;
        case TEntryKind::RegularFile: {
            // A pseudo-file system gives most of its files the size 0 whatever they hold; the
            // comparison would take those for empty files and group them.
            const TFileSystemKind holder = facts.OtherDevice ? facts.OtherFileSystem : facts.Folder;
            return holder == TFileSystemKind::Pseudo && facts.Size == 0 ? TEntryAction::Skip
                                                                        : TEntryAction::RecordFile;
        }
        default:
            return TEntryAction::Skip;
    }
}

}  // namespace twinfold
