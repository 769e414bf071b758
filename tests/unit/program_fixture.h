// SPDX-License-Identifier: MIT
// A test with a fresh tree and a program folder in it, where each run's deletion log goes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/temp_tree.h"
#include "platform/program_folder.h"

namespace twinfold::testing {

class TProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
        SetProgramFolderForTesting(program);
    }
    void TearDown() override { SetProgramFolderForTesting(""); }

    TTempTree tree;
    const std::string program = tree.Path("program/");
};

}  // namespace twinfold::testing
