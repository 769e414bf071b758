// SPDX-License-Identifier: MIT
// The plan of an operation against the run itself on the same files: whatever the plan says
// of a file (done, or kept and why) is what the worker then does; the plan changes nothing.
// And the requests made from result rows: what is left out, and the copies that stay.
#include "operations/operation_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "common/file_identity_of.h"
#include "common/temp_tree.h"
#include "common/test_operation.h"
#include "i18n/phrases.h"
#include "operations/removal_requests.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

using testing::IdentityOf;
using testing::PathExists;
using testing::ReadWholeFile;
using testing::TTempTree;
using testing::TTestOperation;

// Longer content in the same inode: the file is no longer the one compared.
void Rewrite(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::trunc) << content;
}

// What became of a file, as a word for the comparison of the plan and the run.
std::string ProblemWord(TRemovalProblem problem) {
    return problem == TRemovalProblem::None ? "done" : std::to_string(int(problem));
}

class OperationPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadDefaultPhrases();
        ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
        SetProgramFolderForTesting(program);
    }
    void TearDown() override { SetProgramFolderForTesting(""); }

    TTempTree tree;
    const std::string program = tree.Path("program/");
};

// Each case: a kept copy k and a marked file m in a folder of their own, the request for m
// changed as the case needs, and what both the plan and the run must say.
TEST_F(OperationPlanTest, PlanTellsWhatTheRunThenDoes) {
    struct Case {
        const char* name;
        TOperation kind;
        // Changes the request (and the files) before the plan is made.
        std::function<void(TOperationRequest&, const std::string& folder)> prepare;
        TRemovalProblem expected;
        bool wholeGroup = false;
    };
    const auto noChange = [](TOperationRequest&, const std::string&) {};
    const Case cases[] = {
        {"deleted", TOperation::Delete, noChange, TRemovalProblem::None},
        {"protected place", TOperation::Delete,
         [](TOperationRequest& r, const std::string& folder) { r.ProtectedPlaces = {folder}; },
         TRemovalProblem::Protected},
        {"whole group", TOperation::Delete,
         [](TOperationRequest& r, const std::string&) {
             r.Files[0].KeptGroup = -1;
             r.KeptCopies.clear();
         },
         TRemovalProblem::None, true},
        {"link without kept copy", TOperation::HardLink,
         [](TOperationRequest& r, const std::string&) {
             r.Files[0].KeptGroup = -1;
             r.KeptCopies.clear();
         },
         TRemovalProblem::NoKeptCopy},
        {"kept copy changed", TOperation::Delete,
         [](TOperationRequest&, const std::string& folder) {
             Rewrite(folder + "k", "same, longer");
         },
         TRemovalProblem::KeptChanged},
        {"file changed", TOperation::Reflink,
         [](TOperationRequest&, const std::string& folder) {
             Rewrite(folder + "m", "same, longer");
         },
         TRemovalProblem::FileChanged},
        {"read-only", TOperation::Delete,
         [](TOperationRequest&, const std::string& folder) {
             ASSERT_EQ(chmod((folder + "m").c_str(), 0444), 0);
         },
         TRemovalProblem::ReadOnly},
        {"symbolic link row linked", TOperation::HardLink,
         [](TOperationRequest& r, const std::string& folder) {
             ASSERT_EQ(symlink((folder + "m").c_str(), (folder + "l").c_str()), 0);
             r.Files[0].Path = folder + "l";
             r.Files[0].IsLink = true;
         },
         TRemovalProblem::SymbolicLink},
        {"symbolic link row moved", TOperation::MoveToFolder,
         [](TOperationRequest& r, const std::string& folder) {
             ASSERT_EQ(symlink((folder + "m").c_str(), (folder + "l").c_str()), 0);
             r.Files[0].Path = folder + "l";
             r.Files[0].IsLink = true;
         },
         TRemovalProblem::SymbolicLink},
        {"moved", TOperation::MoveToFolder, noChange, TRemovalProblem::None},
        {"target inside a place", TOperation::MoveToFolder,
         [](TOperationRequest& r, const std::string& folder) {
             r.TargetFolder = folder + "inside/";
             mkdir(r.TargetFolder.c_str(), 0755);
         },
         TRemovalProblem::TargetInPlace},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = tree.MakeFolder("case" + std::to_string(n++));
        const std::string kept = tree.Write("case" + std::to_string(n - 1) + "/k", "same");
        const std::string marked = tree.Write("case" + std::to_string(n - 1) + "/m", "same");
        TOperationRequest request;
        request.Kind = c.kind;
        request.Files = {{marked, "    info", IdentityOf(marked), 0}};
        request.KeptCopies = {{{kept, IdentityOf(kept)}}};
        request.Places = {folder};
        request.TargetFolder = tree.MakeFolder("target" + std::to_string(n));
        if (KindOf(c.kind).KeepsEveryCopy) {
            request.Files[0].KeptGroup = -1;
            request.KeptCopies.clear();
        }
        c.prepare(request, folder);
        const std::string path = request.Files[0].Path;
        const TOperationPlan plan = PlanOperation(request);
        ASSERT_EQ(plan.Files.size(), 1u);
        EXPECT_EQ(ProblemWord(plan.Files[0].Outcome.Problem), ProblemWord(c.expected));
        EXPECT_EQ(plan.Files[0].WholeGroup, c.wholeGroup);
        EXPECT_EQ(plan.WouldBeDone + plan.WouldStay, 1);
        EXPECT_EQ(plan.Bytes, c.expected == TRemovalProblem::None ? 4 : 0);
        // Nothing was done, nor logged.
        EXPECT_TRUE(PathExists(path));
        EXPECT_FALSE(PathExists(program + kDeletionLogName) &&
                     ReadWholeFile(program + kDeletionLogName).find(path) != std::string::npos);

        TTestOperation run;
        run.Request = request;
        run.Resume();
        run.WaitFor();
        const TOperationResult& result = run.Result();
        EXPECT_EQ(result.DoneCount, c.expected == TRemovalProblem::None ? 1 : 0);
        EXPECT_EQ(ProblemWord(result.Failures.empty() ? TRemovalProblem::None
                                                      : result.Failures[0].Outcome.Problem),
                  ProblemWord(c.expected));
    }
}

// What the plan's lines say: the phrase of what would be done, with the kept copy or the
// target, or the reason the run's report would give; and the summary's counts.
TEST_F(OperationPlanTest, LinesSayWhatWouldBeDoneOrWhyAFileStays) {
    const std::string kept = tree.Write("k", "same"), marked = tree.Write("m", "same");
    const std::string whole = tree.Write("w", "whole");
    TOperationRequest request;
    request.Kind = TOperation::HardLink;
    request.Files = {{marked, "", IdentityOf(marked), 0}, {whole, "", IdentityOf(whole), -1}};
    request.KeptCopies = {{{kept, IdentityOf(kept)}}};
    TOperationPlan plan = PlanOperation(request);
    ASSERT_EQ(plan.Files.size(), 2u);
    EXPECT_EQ(PlanLine(plan.Files[0], plan.Kind),
              marked + "  would be replaced by a hard link to " + kept);
    EXPECT_EQ(PlanLine(plan.Files[1], plan.Kind),
              whole + "  No unmarked copy is in its group; nothing was replaced");
    EXPECT_EQ(PlanSummary(plan, "4"), "Would be done: 1 files, 4 bytes freed; would stay: 1 files");

    request.Kind = TOperation::Delete;
    plan = PlanOperation(request);
    EXPECT_EQ(PlanLine(plan.Files[1], plan.Kind),
              whole + "  would be deleted; no copy of its group would stay");
    request.Kind = TOperation::Trash;
    plan = PlanOperation(request);
    EXPECT_EQ(PlanSummary(plan, "9"), "Would be done: 2 files, 9 bytes moved; would stay: 0 files");
}

// Rows of three groups, some marked, some hidden (not taken): a group taken whole gets no kept
// copies, or is left out; hidden rows stay as kept copies; a move looks at none.
TEST(RemovalRequestsTest, MarkedRowsMakeTheFilesAndTheCopiesThatStay) {
    std::vector<TResultRow> rows(7);
    const int groups[] = {1, 1, 1, 2, 2, 3, 3};
    const bool marked[] = {true, false, true, true, true, true, false};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].Folder = "/p/";
        rows[i].Name = std::to_string(i);
        rows[i].Group = groups[i];
        rows[i].Checked = marked[i];
        rows[i].DateText = "d";
        rows[i].SizeText = "s";
        rows[i].CrcText = "C";
    }
    rows[6].Checked = true;  // marked, but the filter hides it
    const TRowTaken taken = [&](size_t i) { return rows[i].Checked && i != 6; };
    struct Case {
        TOperation kind;
        bool skipWholeGroups;
        std::vector<std::string> files;
        std::vector<int32_t> keptGroups;
        std::vector<std::vector<std::string>> kept;
    };
    const Case cases[] = {
        {TOperation::Delete,
         false,
         {"/p/0", "/p/2", "/p/3", "/p/4", "/p/5"},
         {0, 0, -1, -1, 1},
         {{"/p/1"}, {"/p/6"}}},
        {TOperation::Trash, true, {"/p/0", "/p/2", "/p/5"}, {0, 0, 1}, {{"/p/1"}, {"/p/6"}}},
        {TOperation::MoveToFolder,
         false,
         {"/p/0", "/p/2", "/p/3", "/p/4", "/p/5"},
         {-1, -1, -1, -1, -1},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TOperationRequest request;
        request.Kind = c.kind;
        ASSERT_TRUE(TakeMarkedRows(request, rows, taken, c.skipWholeGroups));
        std::vector<std::string> files;
        std::vector<int32_t> keptGroups;
        for (const TFileRequest& file : request.Files) {
            files.push_back(file.Path);
            keptGroups.push_back(file.KeptGroup);
            EXPECT_EQ(file.Info, "    d  s  C");
        }
        std::vector<std::vector<std::string>> kept;
        for (const auto& group : request.KeptCopies) {
            kept.emplace_back();
            for (const TKeptCopy& copy : group) kept.back().push_back(copy.Path);
        }
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(keptGroups, c.keptGroups);
        EXPECT_EQ(kept, c.kept);
    }
    TOperationRequest none;
    EXPECT_FALSE(TakeMarkedRows(
        none, rows, [](size_t) { return false; }, false));
}

}  // namespace
}  // namespace twinfold
