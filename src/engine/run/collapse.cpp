/*
 * Reduces repeated findings at two levels: rows within one file, then codes across the run. The
 * tally counts rows as it receives them, so a row already collapsed counts once, whatever its
 * `repeat`. Both levels keep first-appearance order.
 */
#include "run/collapse.h"

#include <map>
#include <set>

#include "core/code_text.h"
#include "text/unicode.h"

namespace icd::run {
namespace {

std::string collapse_key(const core::Row& r) {
  // The prefix keeps a name from matching a code's text; "Asthma" and "ASTHMA" share one key.
  return r.sys == core::System::kNamed ? "name:" + text::lower_utf8(r.desc) : r.code;
}

// Code texts in order of first appearance, each once.
struct CodeLog {
  // Refers to the caller's vector, which must outlive the log.
  std::vector<std::string>& order;
  std::set<std::string> seen;
  void add(const std::string& code) {
    if (seen.insert(code).second) order.push_back(code);
  }
};

}  // namespace

std::vector<core::Row> collapse_duplicates(const std::vector<core::Row>& rows) {
  std::map<std::string, int> counts;
  // Counted beforehand because a row is copied out before its later duplicates are met: A, B, A
  // gives A with 2, B with 1.
  for (const core::Row& r : rows) ++counts[collapse_key(r)];
  std::vector<core::Row> out;
  std::set<std::string> kept;
  for (const core::Row& r : rows) {
    const std::string key = collapse_key(r);
    if (!kept.insert(key).second) continue;
    core::Row copy = r;
    copy.repeat = counts[key];
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<std::string> consolidate_codes(const std::vector<std::string>& codes) {
  // Collected in a separate pass, so E11 is dropped even when it precedes E11.9.
  std::set<std::string> parents;
  for (const auto& c : codes) {
    const std::string d = core::dotless(c);
    if (d.size() > 3) parents.insert(d.substr(0, 3));
  }
  std::vector<std::string> out;
  for (const auto& c : codes) {
    const std::string d = core::dotless(c);
    if (d.size() == 3 && parents.count(d)) continue;
    out.push_back(c);
  }
  return out;
}

core::CodeTallies tally_codes(const std::vector<core::FileEntry>& files) {
  core::CodeTallies t;
  CodeLog icd10{t.icd10, {}}, icd9{t.icd9, {}}, snomed{t.snomed, {}};
  for (const core::FileEntry& f : files) {
    if (f.error) continue;
    for (const core::Row& row : f.rows) {
      ++t.rows;
      if (row.sys == core::System::kIcd10)
        icd10.add(row.code);
      else if (core::is_icd9(row.sys))
        icd9.add(row.code);
      else if (row.sys == core::System::kSnomedCt)
        snomed.add(row.code);
    }
  }
  // Run after all files, since one file's code can displace another's category.
  t.consolidated = consolidate_codes(t.icd10);
  return t;
}

}  // namespace icd::run
