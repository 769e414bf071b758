// SPDX-License-Identifier: MIT
// The preferred way to each folder reached more than once. Ways only ever get better, and a
// way through a folder below is always worse than the folder's own, so the ways stay a tree
// and the search for better ones ends.
#include "engine/folder_reach.h"

#include <limits.h>
#include <sys/stat.h>

namespace twinfold {

namespace {

// The way a reach would give its folder.
TFolderWay WayThrough(const TFolderReach& reach) {
    if (reach.From == nullptr) return *reach.Place;
    TFolderWay way = WayOf(*reach.From);
    way.Path.append(reach.By->Name).push_back('/');
    way.Links += reach.By->ViaLink ? 1 : 0;
    return way;
}

TFolderReach CurrentReach(TWalkFolder& folder) {
    return TFolderReach{&folder, folder.ReachedFrom, folder.ReachedBy, folder.ReachedAsPlace};
}

void Take(TWalkFolder& folder, const TFolderReach& reach) {
    folder.ReachedFrom = reach.From;
    folder.ReachedBy = reach.By;
    folder.ReachedAsPlace = reach.Place;
}

}  // namespace

TFolderWay PlaceWay(const std::string& place) {
    TFolderWay way{place, 0};
    for (size_t end = place.find('/', 1); end != std::string::npos;
         end = place.find('/', end + 1)) {
        struct stat status {};
        if (lstat(place.substr(0, end).c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            ++way.Links;
    }
    return way;
}

TFolderWay WayOf(const TWalkFolder& folder) {
    std::vector<const TWalkFolder*> chain;
    const TWalkFolder* top = &folder;
    for (; top->ReachedFrom != nullptr; top = top->ReachedFrom) chain.push_back(top);
    TFolderWay way = *top->ReachedAsPlace;
    for (auto f = chain.rbegin(); f != chain.rend(); ++f) {
        way.Path.append((*f)->ReachedBy->Name).push_back('/');
        way.Links += (*f)->ReachedBy->ViaLink ? 1 : 0;
    }
    return way;
}

bool PreferredWay(const TFolderWay& a, const TFolderWay& b) {
    if (a.Links != b.Links) return a.Links < b.Links;
    if (a.Path.size() != b.Path.size()) return a.Path.size() < b.Path.size();
    return a.Path < b.Path;
}

bool TakePreferredWays(std::vector<TFolderReach>& others) {
    bool changedAny = false;
    for (bool changed = true; changed;) {
        changed = false;
        for (TFolderReach& reach : others) {
            const TFolderWay candidate = WayThrough(reach);
            if (candidate.Path.size() >= PATH_MAX) continue;
            if (!PreferredWay(candidate, WayOf(*reach.Folder))) continue;
            const TFolderReach left = CurrentReach(*reach.Folder);
            Take(*reach.Folder, reach);
            reach.Folder->WayMark = TWalkFolder::TWayMark::Moved;
            reach = left;
            changed = changedAny = true;
        }
    }
    return changedAny;
}

// Most folders keep their path: only those below a moved one are made anew. Each folder's
// mark is settled once, from the nearest one above that has one.
void MoveFolderRecords(const std::vector<TWalkFolder*>& folders, TFileList& list) {
    using TMark = TWalkFolder::TWayMark;
    std::vector<TWalkFolder*> unsettled;
    for (TWalkFolder* folder : folders) {
        TWalkFolder* f = folder;
        for (; f != nullptr && f->WayMark == TMark::Unknown; f = f->ReachedFrom)
            unsettled.push_back(f);
        const TMark mark = f == nullptr ? TMark::Kept : f->WayMark;
        for (TWalkFolder* u : unsettled) u->WayMark = mark;
        unsettled.clear();
        if (folder->WayMark != TMark::Moved) continue;
        TFolderWay way = WayOf(*folder);
        if (way.Path != folder->Record->Path || way.Links != folder->Record->Links)
            list.SetFolderPath(folder->Record, std::move(way.Path), way.Links);
    }
}

}  // namespace twinfold
