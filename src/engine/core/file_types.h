// The one table of document types the program reads: extension, the kind of
// reader, and a label for people. The run, its messages, the window's file
// filter and the help text all come from it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace icd::core {

enum class FileKind : unsigned char { kPdf, kDocx, kText, kHtml, kXml };

struct FileType {
  std::string_view extension;  // lower case, with its dot
  FileKind kind;
  std::string_view label;
};

inline constexpr std::array<FileType, 6> FILE_TYPES = {{
    {".pdf", FileKind::kPdf, "PDF"},
    {".docx", FileKind::kDocx, "Word"},
    {".txt", FileKind::kText, "text"},
    {".htm", FileKind::kHtml, "HTML"},
    {".html", FileKind::kHtml, "HTML"},
    {".xml", FileKind::kXml, "clinical XML"},
}};

// Lower-cased extension of a path's file name, with its dot ("" when none).
std::string lower_extension(std::string_view path);

// The kind of reader for a path's extension; no value when none reads it.
std::optional<FileKind> file_kind(std::string_view path);

// The supported extensions, joined by `separator` and each preceded by
// `prefix`: ".pdf .docx ..." or "*.pdf *.docx ...".
std::string supported_extensions(std::string_view separator = " ", std::string_view prefix = "");

}  // namespace icd::core
