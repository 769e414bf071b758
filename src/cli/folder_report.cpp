// SPDX-License-Identifier: MIT
// Writes the listed folders: text for reading, CSV and JSON with the same escaping as the
// lists of groups.
#include "cli/folder_report.h"

#include <string_view>

namespace twinfold {
namespace {

// Text is gathered up to about this size for each fwrite, so a long report is not held whole in
// memory. The test comes after each folder, so a piece may run over by that folder's text.
constexpr size_t kPieceSize = 64 * 1024;

// The wording of the text report alone; KindKey serves the formats that programs read. None has no
// wording and ends at the empty string.
const char* KindText(TFolderKind kind) {
    switch (kind) {
        case TFolderKind::Identical:
            return "identical folders";
        case TFolderKind::SameContents:
            return "same contents, other names";
        case TFolderKind::AllElsewhere:
            return "all kept elsewhere";
        case TFolderKind::PartlyElsewhere:
            return "partly elsewhere";
        case TFolderKind::None:
            break;
    }
    return "";
}

// Values of the CSV column and the JSON member "kind": a changed spelling breaks whoever parses
// them.
const char* KindKey(TFolderKind kind) {
    switch (kind) {
        case TFolderKind::Identical:
            return "identical";
        case TFolderKind::SameContents:
            return "same-contents";
        case TFolderKind::AllElsewhere:
            return "all-elsewhere";
        case TFolderKind::PartlyElsewhere:
            return "partly-elsewhere";
        case TFolderKind::None:
            break;
    }
    return "";
}

// "82 %", rounded down so that 100 % means all; empty when there are no bytes.
std::string Share(uint64_t part, uint64_t whole) {
    if (whole == 0) return {};
    // The product is formed in long double, since part * 100 would overflow 64 bits for a part of
    // 2^60. The cast drops the fraction: 2 of 3 bytes give 66.67, shown as 66 %.
    return std::to_string(unsigned(part * 100.0L / whole)) + " %";
}

// Builds the report in text_ and hands it to out_ in pieces: Write walks the listed folders in
// their given order, the Add method of the format appends one folder, Flush empties the buffer.
// One index finds a folder's path in the tree's Nodes and its figures in the report's Folders, so
// the report must have been computed from this tree. Both are held by reference and must outlive
// the writer.
class TFolderWriter {
public:
    TFolderWriter(const TFolderTree& tree, const TFolderReport& report, std::FILE* out,
                  std::string lineEnd, TListFormat format)
        : tree_(tree), report_(report), out_(out), lineEnd_(std::move(lineEnd)), format_(format) {}

    bool Write() {
        if (format_ == TListFormat::Csv)
            text_
                .append(
                    "kind,path,files,bytes,bytes_with_copy_outside,files_not_examined,copies_in,"
                    "copies_in_more,copies_in_bytes")
                .append(lineEnd_);
        if (format_ == TListFormat::Json) text_.append("{\"folders\": [");
        for (size_t i = 0; i < report_.Listed.size(); ++i) {
            const TListedFolder& listed = report_.Listed[i];
            switch (format_) {
                case TListFormat::Text:
                    AddText(listed, i == 0);
                    break;
                case TListFormat::Csv:
                    AddCsv(listed);
                    break;
                case TListFormat::Json:
                    AddJson(listed, i == 0);
                    break;
            }
            if (text_.size() >= kPieceSize) Flush();
        }
        // With no folder listed the result is {"folders": []} on one line. The JSON breaks are a
        // plain \n whatever lineEnd_ is.
        if (format_ == TListFormat::Json) text_.append(report_.Listed.empty() ? "]}\n" : "\n]}\n");
        Flush();
        return ok_;
    }

private:
    const std::string& PathOf(uint32_t folder) const { return tree_.Nodes[folder].Path(); }

    void AddText(const TListedFolder& listed, bool first) {
        const TFolderFigures& f = report_.Folders[listed.Folder];
        if (!first) text_.append(kGroupSeparatorLength, '-').append(lineEnd_);
        text_.append(KindText(listed.Kind)).append(": ").append(PathOf(listed.Folder));
        text_.append(lineEnd_);
        text_.append("    files ").append(std::to_string(f.Files));
        text_.append(", bytes ").append(std::to_string(f.Bytes));
        text_.append(", with a copy outside ").append(std::to_string(f.BytesElsewhere));
        // Without bytes Share gives an empty string, which would leave empty brackets here.
        if (f.Bytes != 0) text_.append(" (").append(Share(f.BytesElsewhere, f.Bytes)).append(")");
        text_.append(", not examined ").append(std::to_string(f.NotExamined)).append(lineEnd_);
        const bool twins =
            listed.Kind == TFolderKind::Identical || listed.Kind == TFolderKind::SameContents;
        for (uint32_t copy : listed.CopiesIn) {
            text_.append("    copies in ").append(PathOf(copy));
            if (!twins) {
                text_.append(" (").append(std::to_string(listed.CopiesInBytes)).append(" bytes");
                if (f.Bytes != 0) text_.append(", ").append(Share(listed.CopiesInBytes, f.Bytes));
                text_.append(")");
            }
            text_.append(lineEnd_);
        }
        if (listed.CopiesInMore != 0)
            text_.append("    and in ")
                .append(std::to_string(listed.CopiesInMore))
                .append(" more folders")
                .append(lineEnd_);
    }

    void AddCsv(const TListedFolder& listed) {
        const TFolderFigures& f = report_.Folders[listed.Folder];
        text_.append(KindKey(listed.Kind)).append(",");
        AppendCsvField(text_, PathOf(listed.Folder));
        // The order must match the header that Write puts out. The four also need one common type,
        // or the braced list does not compile.
        for (uint64_t n : {f.Files, f.Bytes, f.BytesElsewhere, f.NotExamined})
            text_.append(",").append(std::to_string(n));
        // Several folders: one path a line, within the field.
        std::string copies;
        for (uint32_t copy : listed.CopiesIn) {
            // Copies in /a and /b become one field with a bare \n between them, even where the
            // records end in another lineEnd_.
            if (!copies.empty()) copies += '\n';
            copies += PathOf(copy);
        }
        text_.append(",");
        AppendCsvField(text_, copies);
        text_.append(",").append(std::to_string(listed.CopiesInMore));
        text_.append(",").append(std::to_string(listed.CopiesInBytes)).append(lineEnd_);
    }

    void AddJson(const TListedFolder& listed, bool first) {
        const TFolderFigures& f = report_.Folders[listed.Folder];
        // The comma goes before each folder but the first, so that none trails after the last,
        // which JSON forbids.
        text_.append(first ? "\n" : ",\n");
        text_.append("{\"kind\": \"").append(KindKey(listed.Kind)).append("\", \"path\": ");
        AppendJsonString(text_, PathOf(listed.Folder));
        text_.append(", \"files\": ").append(std::to_string(f.Files));
        text_.append(", \"bytes\": ").append(std::to_string(f.Bytes));
        text_.append(", \"bytes_with_copy_outside\": ").append(std::to_string(f.BytesElsewhere));
        text_.append(", \"files_not_examined\": ").append(std::to_string(f.NotExamined));
        text_.append(", \"copies_in\": [");
        for (size_t k = 0; k < listed.CopiesIn.size(); ++k) {
            if (k != 0) text_.append(", ");
            AppendJsonString(text_, PathOf(listed.CopiesIn[k]));
        }
        text_.append("], \"copies_in_more\": ").append(std::to_string(listed.CopiesInMore));
        text_.append(", \"copies_in_bytes\": ").append(std::to_string(listed.CopiesInBytes));
        text_.append("}");
    }

    // After one short write nothing more goes to out_, so no later piece follows a gap, and ok_
    // stays false. The text is dropped either way, which keeps the buffer small while Write goes
    // through the remaining folders.
    void Flush() {
        if (ok_ && !text_.empty() &&
            std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size())
            ok_ = false;
        text_.clear();
    }

    const TFolderTree& tree_;
    const TFolderReport& report_;
    std::FILE* out_;
    std::string lineEnd_;
    TListFormat format_;
    std::string text_;
    bool ok_ = true;
};

}  // namespace

bool WriteFolderReport(const TFolderTree& tree, const TFolderReport& report, std::FILE* out,
                       const char* lineEnd, TListFormat format) {
    // True means that stdio took all the text; part of it may still be in the stream's buffer, so
    // the caller has to flush out to learn of a late failure.
    return TFolderWriter(tree, report, out, lineEnd, format).Write();
}

}  // namespace twinfold
