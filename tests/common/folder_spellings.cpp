// SPDX-License-Identifier: MIT
// The spellings of P and Q, and the bind mounts that two of them go through.
#include "common/folder_spellings.h"

#include <sys/mount.h>

#include "common/private_mounts.h"

namespace twinfold::testing {

// Builds a small tree and lists many ways of naming two of its folders. MakeSpellingFolders must
// run first: the links, X and the mount points have to exist before SpellingsOfPAndQ mounts on
// them and its spellings can be resolved.
void MakeSpellingFolders(const TTempTree& tree) {
    for (const char* folder : {"P/Q", "X", "bindP", "bindQ"}) tree.MakeFolder(folder);
    tree.Symlink(tree.Path("P"), "linkP");
    tree.Symlink(tree.Path("P/Q"), "linkQ");
}

TFolderSpellings SpellingsOfPAndQ(const TTempTree& tree) {
    TFolderSpellings spellings;
    spellings.OfP = {"P", "P/", "P//", "P/.", "./P/", "X/../P", "linkP", "linkP/", "P/Q/..", "/P"};
    spellings.OfQ = {"P/Q", "P/./Q/", "P/Q/../Q", "linkQ", "linkP/Q/", "P//Q//"};
    spellings.Mounted = PrivateMounts();
    // A reason from PrivateMounts skips both mounts, and a failed first mount skips the second.
    if (spellings.Mounted.empty() && (mount(tree.Path("P").c_str(), tree.Path("bindP").c_str(),
                                            nullptr, MS_BIND, nullptr) != 0 ||
                                      mount(tree.Path("P/Q").c_str(), tree.Path("bindQ").c_str(),
                                            nullptr, MS_BIND, nullptr) != 0))
        spellings.Mounted = "bind mount refused";
    // bindP/Q/ reaches Q through the mount of its parent, so it does not depend on bindQ.
    if (spellings.Mounted.empty()) {
        spellings.OfP.push_back("bindP/");
        spellings.OfQ.insert(spellings.OfQ.end(), {"bindQ", "bindP/Q/"});
    }
    return spellings;
}

}  // namespace twinfold::testing
