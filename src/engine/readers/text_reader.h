// Readers for documents without pages: plain text, HTML and Word .docx.
#pragma once

#include <string>
#include <vector>

#include "readers/context.h"

namespace icd::readers {

void read_text(const std::string& path, const CodeList& codes, std::vector<Row>& results,
               Meta& meta, const RunContext& ctx);
void read_html(const std::string& path, const CodeList& codes, std::vector<Row>& results,
               Meta& meta, const RunContext& ctx);
void read_docx(const std::string& path, const CodeList& codes, std::vector<Row>& results,
               Meta& meta, const RunContext& ctx);

// The text pieces of an HTML document joined by line feeds (UTF-8 in and out).
std::string html_text(const std::string& utf8_html);

// The plain text of each body paragraph of a .docx package (UTF-8). Throws
// std::runtime_error for a file that is not a readable Word package.
std::vector<std::string> docx_paragraphs(const std::string& path);

}  // namespace icd::readers
