// SPDX-License-Identifier: MIT
// The criteria as scores (higher is better) and the choice of the kept row of each group.
#include "engine/keep_rules.h"

#include <algorithm>
#include <cstdint>

#include "engine/copy_marks.h"
#include "engine/folder_places.h"

namespace twinfold {
namespace {

// Chooses one row to stay in each group of equal files and marks the others, except protected
// ones. MarkKeeping walks the rows group by group and narrows the candidates with one criterion
// after another, comparing the numbers that TScorer gives them; a higher number wins. The same
// criteria also have text names, which KeepOrderText joins and ParseKeepOrder reads back through
// this table. A criterion missing from the table could still be scored, but its name would be
// refused when parsed.
constexpr TKeepCriterion kAll[] = {
    TKeepCriterion::InProtectedPlace, TKeepCriterion::WithoutCopyMark, TKeepCriterion::Oldest,
    TKeepCriterion::ShortestPath,     TKeepCriterion::Newest,          TKeepCriterion::LongestPath,
    TKeepCriterion::LeastDeepFolder,  TKeepCriterion::InChosenPlace,
};

// Length in bytes of folder and name joined by one "/", which is added only where the folder does
// not end with it: "/a" and "b.txt" give 2 + 1 + 5 = 8, "/" and "b.txt" give 1 + 0 + 5 = 6.
size_t PathLength(const TResultRow& row) {
    const bool slash = !row.Folder.empty() && row.Folder.back() == '/';
    return row.Folder.size() + (slash ? 0 : 1) + row.Name.size();
}

// Counts the slashes of the folder alone, without the file name: "/a/b" gives 2, "/a/b/c" gives 3.
int64_t Depth(const TResultRow& row) {
    return std::count(row.Folder.begin(), row.Folder.end(), '/');
}

class TScorer {
public:
    explicit TScorer(const TKeepRules& rules)
        : marks_(rules.CopyMarks), place_(std::vector<std::string>{rules.ChosenPlace}) {}

    // Yes-or-no criteria score 1 or 0. Where the smallest value should win it is negated, so that
    // the caller can look for the maximum in every case: path lengths 8 and 6 become -8 and -6,
    // and the shorter path wins.
    int64_t Score(TKeepCriterion criterion, const TResultRow& row) const {
        switch (criterion) {
            case TKeepCriterion::InProtectedPlace:
                return row.Protected;
            case TKeepCriterion::Newest:
                return int64_t(row.LastWrite().Ticks());
            case TKeepCriterion::Oldest:
                return -int64_t(row.LastWrite().Ticks());
            case TKeepCriterion::ShortestPath:
                return -int64_t(PathLength(row));
            case TKeepCriterion::LongestPath:
                return int64_t(PathLength(row));
            case TKeepCriterion::LeastDeepFolder:
                return -Depth(row);
            case TKeepCriterion::WithoutCopyMark:
                return !marks_.In(row.Name);
            case TKeepCriterion::InChosenPlace:
                return place_.Covers(row.Folder);
        }
        // An equal score for all rows is a tie, so an unknown value would leave the candidates as
        // they are.
        return 0;
    }

private:
    TCopyMarks marks_;
    // Every spelling of the folder, a link or a bind mount to it; asked once per folder.
    mutable TFolderSet place_;
};

}  // namespace

std::span<const TKeepCriterion> AllKeepCriteria() { return kAll; }

TKeepRules DefaultKeepRules() {
    return TKeepRules{{TKeepCriterion::InProtectedPlace, TKeepCriterion::WithoutCopyMark,
                       TKeepCriterion::Oldest, TKeepCriterion::ShortestPath},
                      DefaultCopyMarks(),
                      {}};
}

// These names must stay distinct, non-empty and free of commas, since ParseKeepOrder splits at
// commas and finds a criterion by comparing its name.
const char* KeepCriterionName(TKeepCriterion criterion) {
    switch (criterion) {
        case TKeepCriterion::InProtectedPlace:
            return "protected";
        case TKeepCriterion::Newest:
            return "newest";
        case TKeepCriterion::Oldest:
            return "oldest";
        case TKeepCriterion::ShortestPath:
            return "shortest-path";
        case TKeepCriterion::LongestPath:
            return "longest-path";
        case TKeepCriterion::LeastDeepFolder:
            return "least-deep";
        case TKeepCriterion::WithoutCopyMark:
            return "no-copy-mark";
        case TKeepCriterion::InChosenPlace:
            return "in-place";
    }
    return "";
}

std::string KeepOrderText(const std::vector<TKeepCriterion>& order) {
    std::string text;
    for (TKeepCriterion criterion : order) {
        if (!text.empty()) text += ',';
        text += KeepCriterionName(criterion);
    }
    return text;
}

// Collects into a list of its own and moves it to order only at the end, which is how a refused
// text leaves order untouched.
bool ParseKeepOrder(std::string_view text, std::vector<TKeepCriterion>& order) {
    std::vector<TKeepCriterion> parsed;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        const auto* found = std::find_if(std::begin(kAll), std::end(kAll), [&](TKeepCriterion c) {
            return name == KeepCriterionName(c);
        });
        // An empty name, as in ",newest" or "newest,,oldest", equals no criterion's name and is
        // refused here too.
        if (found == std::end(kAll) ||
            std::find(parsed.begin(), parsed.end(), *found) != parsed.end())
            return false;
        parsed.push_back(*found);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // Without this check "newest," would end the loop with an empty rest and be accepted.
        if (text.empty()) return false;  // a trailing comma
    }
    order = std::move(parsed);
    return true;
}

// Rows of one group must be adjacent: a group split into two runs would be treated as two groups,
// each keeping a row.
TKeepMarks MarkKeeping(const std::vector<TResultRow>& rows, const TKeepRules& rules) {
    TKeepMarks result;
    result.Marks.assign(rows.size(), false);
    const TScorer scorer(rules);
    std::vector<size_t> candidates;
    std::vector<int64_t> scores;
    for (size_t begin = 0, count = rows.size(); begin < count;) {
        size_t end = begin + 1;
        while (end < count && rows[end].Group == rows[begin].Group) ++end;
        candidates.clear();
        for (size_t i = begin; i < end; ++i) candidates.push_back(i);
        for (TKeepCriterion criterion : rules.Order) {
            // A single candidate is already settled, so a group of one is never scored.
            if (candidates.size() <= 1) break;
            scores.clear();
            for (size_t i : candidates) scores.push_back(scorer.Score(criterion, rows[i]));
            const int64_t best = *std::max_element(scores.begin(), scores.end());
            size_t kept = 0;
            // Compacts in place, keeping the order; kept never passes k, so no unread candidate is
            // overwritten. Candidates 4, 5, 6 with scores -8, -6, -6 become 5, 6. At least one
            // reaches the maximum, so the list cannot become empty.
            for (size_t k = 0; k < candidates.size(); ++k)
                if (scores[k] == best) candidates[kept++] = candidates[k];
            candidates.resize(kept);
        }
        // Candidates stay in display order, so the first one settles what is still tied. The
        // kept row is never marked: no group loses every copy.
        const size_t keep = candidates.front();
        size_t marked = 0;
        for (size_t i = begin; i < end; ++i) {
            // The kept row need not be a protected one: when the order ranks another row first,
            // the protected rows stay in addition to it.
            const bool mark = i != keep && !rows[i].Protected;
            result.Marks[i] = mark;
            marked += mark;
        }
        if (marked == 0 && end - begin > 1) ++result.GroupsLeftUnmarked;
        begin = end;
    }
    return result;
}

}  // namespace twinfold
