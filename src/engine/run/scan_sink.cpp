#include "run/scan_sink.h"

#include <algorithm>

#include "core/code_text.h"
#include "readers/code_systems.h"
#include "scan/dates.h"
#include "scan/other_codes.h"
#include "text/regex.h"
#include "text/utf.h"

namespace icd::run {
namespace {

// A page scanned on a reader's thread, waiting for its turn.
class PageFound : public readers::ScannedPage {
 public:
  core::Location where;
  core::PageStamp stamp;
  std::vector<core::Row> rows;
};

int key_of(const std::string& date) { return scan::date_key(text::decode_lenient_keep_bom(date)); }

}  // namespace

void ScanSink::note(core::FileNote note, bool first) {
  if (first)
    out_.notes.insert(out_.notes.begin(), std::move(note));
  else
    out_.notes.push_back(std::move(note));
}

void ScanSink::govern(std::size_t first) {
  if (governing_.empty()) return;
  for (std::size_t i = first; i < out_.rows.size(); ++i)
    if (out_.rows[i].date.empty()) {
      out_.rows[i].date = governing_;
      out_.rows[i].date_key = key_of(governing_);
    }
}

void ScanSink::lines(scan::LineBlock block) {
  const std::size_t first = out_.rows.size();
  out_.default_stamp = scan_.lines(std::move(block));
  govern(first);
}

void ScanSink::page(const scan::PageBlock& page) {
  const std::size_t first = out_.rows.size();
  const core::PageStamp stamp = scan_.page(page);
  if (!stamp.empty()) out_.pages[page.where.n] = stamp;
  govern(first);
}

std::unique_ptr<readers::ScannedPage> ScanSink::scan_apart(std::u32string_view text, core::Location where) {
  // A scan of its own: seen-sets are per page, and pages may be on several threads.
  auto found = std::make_unique<PageFound>();
  core::FileEntry entry;
  found->where = where;
  found->stamp = scan::FileScan(codes_, entry, wide_).page({text, where});
  found->rows = std::move(entry.rows);
  return found;
}

void ScanSink::add_page(std::unique_ptr<readers::ScannedPage> page) {
  auto& found = static_cast<PageFound&>(*page);
  if (!found.stamp.empty()) out_.pages[found.where.n] = found.stamp;
  const std::size_t first = out_.rows.size();
  out_.rows.insert(out_.rows.end(), std::make_move_iterator(found.rows.begin()),
                   std::make_move_iterator(found.rows.end()));
  govern(first);
  scan::cap_findings(out_);
}

void ScanSink::entry(readers::ListedEntry e) {
  if (scan::cap_findings(out_)) return;
  if (e.sys == core::System::kIcd10) {
    // Checked against the official list as any ICD-10-CM code is: its
    // official wording, once a file (the code scan may have found it on its
    // line); a code the list lacks leaves the entry a name, and is said.
    const std::string key = core::dotless(e.code);
    if (const auto desc = codes_.description(key)) {
      for (const core::Row& r : out_.rows)
        if (r.sys == core::System::kIcd10 && core::dotless(r.code) == key) return;
      if (!desc->empty()) e.name = std::string(*desc);
    } else {
      if (!core::is_procedure_code(e.code)) note({core::NoteKind::kNotInCodeList, {}, 0, e.code}, false);
      e.code.clear();
      e.sys = core::System::kNamed;
    }
  }
  core::Row row;
  row.loc = e.loc;
  row.span = e.span;
  row.desc = std::move(e.name);
  row.code = std::move(e.code);
  row.sys = e.sys;
  row.date = e.date.empty() ? governing_ : std::move(e.date);
  row.date_key = key_of(row.date);
  out_.rows.push_back(std::move(row));
}

void ScanSink::coded(readers::CodedEntry entry) {
  using readers::CodeSystem;
  if (scan::cap_findings(out_)) return;
  core::Row row;
  row.loc = {core::LocKind::kEntry, entry.n};
  row.code = entry.code;
  row.date = std::move(entry.date);
  if (row.date.empty()) row.date = governing_;
  row.date_key = key_of(row.date);
  const CodeSystem sys = readers::code_system_of(entry.code_system);
  if (entry.named) {
    if (entry.name.empty()) return;
    row.code.clear();
    row.desc = std::move(entry.name);
    row.sys = core::System::kNamed;
  } else if (sys == CodeSystem::kIcd10) {
    // The official wording wins over the document's.
    const auto desc = codes_.description(core::dotless(entry.code));
    if (!desc) {
      // A code the official list lacks is no ICD-10-CM code, whatever system
      // the document files it under: a procedure code is no finding at all;
      // any other is named, and its words are kept as a diagnosis named.
      if (entry.listed_only || core::is_procedure_code(entry.code)) return;
      note({core::NoteKind::kNotInCodeList, {}, 0, entry.code}, false);
      if (entry.name.empty()) return;
      row.code.clear();
      row.desc = std::move(entry.name);
      row.sys = core::System::kNamed;
      out_.rows.push_back(std::move(row));
      return;
    }
    row.desc = !desc->empty() ? std::string(*desc) : entry.name;
    if (row.desc.empty()) return;
    row.sys = core::System::kIcd10;
  } else if (sys == CodeSystem::kIcd9Cm || sys == CodeSystem::kSnomedCt) {
    if (sys == CodeSystem::kIcd9Cm && core::is_procedure_code(entry.code)) return;
    if (sys == CodeSystem::kIcd9Cm && entry.listed_only && icd9_ && !icd9_->description(core::dotless(entry.code)))
      return;
    if (entry.name.empty() && sys == CodeSystem::kIcd9Cm && icd9_) {
      if (const auto title = icd9_->description(core::dotless(entry.code))) entry.name = std::string(*title);
    }
    text::Match m;
    if (entry.name.empty() || scan::row_meta().match_at(text::decode_lenient_keep_bom(entry.name), 0, m)) return;
    row.desc = std::move(entry.name);
    row.sys = sys == CodeSystem::kIcd9Cm ? core::System::kIcd9Cm : core::System::kSnomedCt;
  } else {
    return;
  }
  out_.rows.push_back(std::move(row));
}

void ScanSink::listed_section(const readers::ListedSection& section) {
  const std::size_t first = out_.rows.size();
  scan::scan_listed_section(section.lines, codes_, section.where, section.conclusion, out_.rows, listed_);
  if (section.already_coded)
    out_.rows.erase(std::remove_if(out_.rows.begin() + static_cast<std::ptrdiff_t>(first), out_.rows.end(),
                                   [&](const core::Row& row) { return section.already_coded(row.desc); }),
                    out_.rows.end());
  const int doc_key = key_of(section.document_date);
  for (std::size_t i = first; i < out_.rows.size(); ++i) {
    out_.rows[i].doc_date = section.document_date;
    out_.rows[i].doc_date_key = doc_key;
  }
  govern(first);
}

}  // namespace icd::run
