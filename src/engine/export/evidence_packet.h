// The evidence packet: one PDF to hand to whoever helps with a claim. Its
// first page holds the run's header and a table of the findings; then each
// source page that holds findings is drawn once with every finding on it
// boxed and a caption per finding; findings of text, Word, HTML and clinical
// XML files are typeset as excerpts with the match marked. Whatever could not
// be drawn (a file changed or gone since the run) is said where it would be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "evidence/evidence.h"
#include "report/findings_table.h"

namespace icd::exporter {

inline constexpr std::string_view EVIDENCE_PDF_SUFFIX = "_evidence.pdf";

// Where the packet put things, in points from each page's top left: what a
// test renders back to check, and what the caller can say.
struct PacketBox {
  std::size_t finding = 0;  // index into the findings given
  evidence::Box box;
};
struct PacketPage {
  enum class Kind : unsigned char { kTable, kSourcePage, kExcerpts } kind = Kind::kTable;
  std::string path;  // kSourcePage: the file
  int source_page = 0;
  std::vector<PacketBox> boxes;
  std::vector<std::size_t> findings;  // the findings it shows
};
struct PacketLayout {
  std::vector<PacketPage> pages;
  std::size_t not_drawn = 0;  // findings whose evidence could not be made
};

// Writes the packet of `findings` (rows of `run`'s findings table, in the
// order to show) to `path`. Throws core::IoError when it cannot be written.
PacketLayout write_evidence_packet(const core::RunRecord& run, const std::vector<report::Finding>& findings,
                                   const std::string& path);

}  // namespace icd::exporter
