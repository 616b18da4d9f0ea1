/*
 * Drops rows marked kNamed whose name a coded row of the same scope also carries. Names are
 * compared in a reduced form: "Type 2 Diabetes [E11.9]" and "type-2 diabetes" both become
 * "type2diabetes". The coded names are gathered first and the rows erased afterwards, so the order
 * of the rows does not matter.
 */
#include "scan/name_merge.h"

#include <map>
#include <set>

#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

std::string letters_and_digits(std::u32string_view s) {
  std::string out;
  // Accented letters drop out instead of losing their accent: "Ménière" becomes "mnire".
  for (char32_t c : text::lower(s))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
  return out;
}

// An other-system row's name carries no system tag, so nothing is cut from it.
std::string norm_row(const core::Row& r) {
  return core::is_other_system(r.sys) ? letters_and_digits(text::decode_lenient_keep_bom(r.desc)) : norm_dx(r.desc);
}

}  // namespace

std::string norm_dx(const std::string& desc) {
  static const text::Regex tag(R"(\s*\[[^\]]+\]\s*$)");
  std::u32string d = text::decode_lenient_keep_bom(desc);
  text::Match m;
  if (tag.search(d, m)) d.erase(m.begin());
  return letters_and_digits(d);
}

std::vector<core::Row> merge_duplicate_names(std::vector<core::Row> rows, core::Grain grain) {
  const bool by_page = grain == core::Grain::kPage;
  // Unless the grain is kPage, every row gets the same default Location, so the whole file shares
  // one set of names.
  auto scope = [by_page](const core::Row& r) { return by_page ? r.loc : core::Location{}; };
  std::map<core::Location, std::set<std::string>> coded;
  for (const core::Row& r : rows)
    if (r.sys != core::System::kNamed) coded[scope(r)].insert(norm_row(r));
  std::erase_if(rows, [&](const core::Row& r) {
    if (r.sys != core::System::kNamed) return false;
    const auto it = coded.find(scope(r));
    return it != coded.end() && it->second.count(norm_dx(r.desc)) > 0;
  });
  return rows;
}

}  // namespace icd::scan
