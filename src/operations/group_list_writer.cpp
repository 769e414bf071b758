// SPDX-License-Identifier: MIT
// Lines of paths and separators, handed on in pieces.
#include "operations/group_list_writer.h"

namespace twinfold {
namespace {

constexpr size_t kPieceSize = 64 * 1024;

}  // namespace

TGroupListWriter::TGroupListWriter(std::string lineEnd, std::function<bool(std::string_view)> sink)
    : lineEnd_(std::move(lineEnd)), sink_(std::move(sink)) {}

void TGroupListWriter::AddFile(std::string_view folder, std::string_view name) {
    if (groupPending_) pending_.append(kGroupSeparatorLength, '-').append(lineEnd_);
    groupPending_ = false;
    pending_.append(folder);
    if (!folder.empty() && folder.back() != '/') pending_ += '/';
    pending_.append(name).append(lineEnd_);
    if (pending_.size() >= kPieceSize) Flush();
}

void TGroupListWriter::Flush() {
    if (!failed_ && !pending_.empty() && !sink_(pending_)) failed_ = true;
    pending_.clear();
}

bool TGroupListWriter::Finish() {
    Flush();
    return !failed_;
}

}  // namespace twinfold
