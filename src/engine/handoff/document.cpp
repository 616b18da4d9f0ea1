/*
 * Lays a run out as a plain-text handoff document in five numbered parts. claim_handoff_text gets
 * the entries once, sorts them into piles by section, and joins the lines that each part returns.
 * Parts 1, 3 and 4 read the piles, part 2 groups the entries by diagnostic code, and part 5 goes
 * through them again file by file. The tables in parts 2 to 4 go through entry_rows, which picks
 * columns and widths, and then table, which wraps the cells. Escaping is left to the very end, so
 * the parts hand over unescaped lines.
 */
#include "handoff/document.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/constants.h"
#include "report/labels.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::handoff {
namespace {

// Layout works on decoded text, so that widths and cuts count characters and not UTF-8 bytes.
std::u32string u32(const std::string& s) { return text::decode_lenient_keep_bom(s); }
std::string u8(std::u32string_view s) { return text::encode(s); }
// Takes off the padding that the last column leaves at the end of a line.
std::string rstrip(const std::string& s) { return u8(text::trim_right(u32(s))); }
using text::pad;

// The star is the mark for an approximate date that the legend in run_summary explains; a dash
// stands for no date.
std::string date_cell(const Entry& e) { return e.date.empty() ? "-" : e.date + "*"; }

}  // namespace

// The longest cell sets the width, held between the two bounds. With 8 and 18, a longest cell of 5
// gives 8, one of 12 gives 12, and one of 30 gives 18. If the bounds crossed, widest would win.
std::size_t column_width(const std::vector<std::string>& cells, std::size_t narrowest, std::size_t widest) {
  std::size_t w = narrowest;
  for (const auto& c : cells) w = std::max(w, text::length(c));
  return std::min(w, widest);
}

// Each row and the headings may have no more cells than there are widths, since widths is indexed
// by their positions. Each width must be at least 1: with 0 a cell would never get shorter and the
// wrapping loop would not end.
std::vector<std::string> table(const std::vector<std::vector<std::string>>& rows,
                               const std::vector<std::string>& headings, const std::vector<std::size_t>& widths,
                               const std::string& indent) {
  std::vector<std::string> lines;
  std::string head = indent;
  for (std::size_t c = 0; c < headings.size(); ++c) {
    const std::u32string h = u32(headings[c]);
    // A heading is cut to its column, not wrapped, so the head stays one line.
    head += (c ? " " : "") + pad(u8(std::u32string_view(h).substr(0, widths[c])), widths[c]);
  }
  lines.push_back(rstrip(head));
  std::string rule = indent;
  for (std::size_t c = 0; c < widths.size(); ++c) rule += (c ? " " : "") + std::string(widths[c], '-');
  lines.push_back(rule);
  for (const auto& row : rows) {
    // What is still to be printed of each cell. Each pass of the loop below prints one line and
    // takes its share from the front of every column.
    std::vector<std::u32string> left;
    for (const auto& cell : row) left.push_back(u32(cell));
    bool first = true;
    // The row ends when all columns are used up. first forces one pass, so a row of empty cells
    // still takes a line.
    while (first || std::any_of(left.begin(), left.end(), [](const std::u32string& s) { return !s.empty(); })) {
      first = false;
      std::string line = indent;
      for (std::size_t c = 0; c < left.size(); ++c) {
        const std::size_t w = widths[c];
        std::u32string shown;
        if (left[c].size() <= w) {
          shown = left[c];
          left[c].clear();
        } else {
          // The last blank at or before position w, unless it lies in the
          // first half: then the cut is hard at the width.
          std::size_t split = w;
          // With w = 10, "left knee pain" has its last blank in reach at 9, which is past 5, so
          // "left knee" is printed and "pain" is left. In "a bcdefghijkl" the blank is at 1, so
          // ten characters are cut off hard. Searching from w itself lets a word that ends exactly
          // at the width stay whole.
          const std::size_t blank = left[c].rfind(U' ', w);
          if (blank != std::u32string::npos && blank > w / 2) split = blank;
          shown = left[c].substr(0, split);
          // Trimming drops the blank at the split, so the next line starts with a word and a rest
          // of blanks alone does not cause another line.
          left[c] = std::u32string(text::trim(std::u32string_view(left[c]).substr(split)));
        }
        line += (c ? " " : "") + pad(u8(shown), w);
      }
      lines.push_back(rstrip(line));
    }
  }
  return lines;
}

namespace {

using Lines = std::vector<std::string>;
using BySection = std::map<Section, std::vector<Entry>>;

const std::string DOUBLE_RULE(78, '='), SINGLE_RULE(78, '-');

void add(Lines& L, const Lines& more) { L.insert(L.end(), more.begin(), more.end()); }

// The entries' table: code, wording, date, source, the SEEN count when any
// entry repeats, and an optional last column.
Lines entry_rows(const std::vector<Entry>& entries, const std::string& extra_heading = "",
                 const std::function<std::string(const Entry&)>& extra = nullptr) {
  std::vector<std::vector<std::string>> rows;
  bool seen = false;
  // Found out before any row is built, because the SEEN column must be in all rows or in none.
  for (const Entry& e : entries) seen |= e.repeat > 1;
  std::vector<std::string> headings{"CODE", "CLINICAL ENTRY", "DATE", "SOURCE"};
  // The narrowest and widest width of each column, in heading order. Whatever adds a heading must
  // add a pair here and a cell to each row, or the indexing below goes wrong.
  std::vector<std::pair<std::size_t, std::size_t>> limits{{8, 18}, {20, 46}, {10, 12}, {8, 16}};
  if (seen) {
    headings.push_back("SEEN");
    limits.push_back({4, 6});
  }
  if (extra) {
    headings.push_back(extra_heading);
    limits.push_back({8, 34});
  }
  for (const Entry& e : entries) {
    std::vector<std::string> r{e.code, e.desc + (e.ocr ? "  (OCR)" : ""), date_cell(e), e.source};
    // Once the column is there, entries that occur once need a filler, so that the cells after it
    // stay under their headings.
    if (seen) r.push_back(e.repeat > 1 ? report::repeat_label(e.repeat) : "-");
    if (extra) r.push_back(extra(e));
    rows.push_back(std::move(r));
  }
  std::vector<std::size_t> widths;
  for (std::size_t c = 0; c < headings.size(); ++c) {
    std::vector<std::string> cells;
    // Only the cells are measured, not the heading; table cuts a heading that is longer than its
    // column.
    for (const auto& r : rows) cells.push_back(r[c]);
    widths.push_back(column_width(cells, limits[c].first, limits[c].second));
  }
  return table(rows, headings, widths);
}

Lines head(const core::RunRecord& run) {
  Lines L{std::string(core::HANDOFF_BANNER),
          DOUBLE_RULE,
          "This document organizes references found in the selected records. It is not medical or legal",
          "advice, an official VA mapping, a rating prediction, proof of service connection, or a",
          "recommendation about what to claim. Confirm every item against the source record.",
          "",
          "Scanned: " + run.target,
          "When:    " + run.when,
          "Report:  " + run.output};
  if (run.unique) L.push_back("Options: duplicate entries were collapsed (the SEEN counts show repeats).");
  if (run.stopped)
    add(L, {"STOPPED EARLY - this run was stopped by the user, so this is a PARTIAL",
            "organization of a partial scan, NOT a complete review of the records."});
  L.push_back("");
  return L;
}

// by_section is not const because operator[] adds a section that has no entries as an empty list,
// which then counts as 0. The other parts that take the map rely on this too.
Lines run_summary(const core::RunRecord& run, const std::vector<Entry>& entries, BySection& by_section) {
  std::size_t named = 0;
  for (const Entry& e : entries) named += e.sys == core::System::kNamed;
  // The same three sections that flagged_entries prints, so this count agrees with the rows of
  // part 4.
  const std::size_t flagged =
      by_section[Section::kAdmin].size() + by_section[Section::kProcedure].size() + by_section[Section::kVerify].size();
  auto count = [](const std::string& label, std::size_t n) { return pad(label, 36) + std::to_string(n); };
  Lines L{"1. RUN SUMMARY",
          count("Files reviewed:", run.files.size()),
          count("Clinical record entries retained:", entries.size()),
          count("  Potential VA DC research matches:", by_section[Section::kMatch].size()),
          count("  Other coded clinical entries:", by_section[Section::kOther].size()),
          count("  Entries flagged for review:", flagged),
          count("    of those, named with no code:", named),
          "The three indented counts add up to the entries retained. The fourth is a",
          "subset of the entries flagged for review, not a fifth pile.",
          "",
          "SOURCE FILES"};
  for (std::size_t i = 0; i < run.files.size(); ++i) {
    const core::FileEntry& f = run.files[i];
    // File numbers are the position in run.files plus 1, the same rule that appendix_file uses for
    // its headings.
    L.push_back("F" + std::to_string(i + 1) + " = " + text::printable(f.path) +
                (f.error ? "   (could not read: " + *f.error + ")" : ""));
  }
  add(L, {"", "HOW TO READ THIS", "SOURCE  F1 p5/d2 means source file F1, extracted page 5, the page the document",
          "        itself numbers 2. Without /d the document printed no page number.",
          "DATE    a trailing * means APPROXIMATE: the nearest date on that page, which is",
          "        not necessarily the date of the entry. Confirm against the record.",
          "SEEN    how many times the entry appeared. Shown only when duplicates were",
          "        collapsed for this run.", ""});
  return L;
}

// Diagnostic codes written only with digits sort by their value, before any
// other; ties and the rest by name.
bool dc_before(const DcGroup& a, const DcGroup& b) {
  auto numeric = [](const std::string& dc) {
    const std::u32string d = u32(dc);
    // An empty code would pass the digit loop untested, so it is turned away here and sorts among
    // the codes that are not numbers.
    if (d.empty()) return false;
    for (char32_t c : d)
      if (text::digit_value(c) < 0) return false;
    return true;
  };
  // The number as ASCII digits without leading zeros, to be called only once numeric has said yes.
  // At least one digit is kept: "05003" gives "5003" and "0000" gives "0".
  auto value = [](const std::string& dc) {
    std::string digits;
    for (char32_t c : u32(dc)) digits.push_back(static_cast<char>('0' + text::digit_value(c)));
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits;
  };
  const bool na = numeric(a.dc), nb = numeric(b.dc);
  if (na != nb) return na;
  if (na) {
    const std::string va = value(a.dc), vb = value(b.dc);
    // Comparing digit strings cannot overflow, however long the code. Without leading zeros the
    // shorter one is the smaller number, so 999 comes before 5003; at equal length the order of
    // the text is the order of the values.
    if (va.size() != vb.size()) return va.size() < vb.size();
    if (va != vb) return va < vb;
  }
  // Reached by two codes of equal value, such as 5003 and 05003, and by two that are not numeric.
  return a.name < b.name;
}

Lines dc_group_lines(const DcGroup& g) {
  Lines L{"", "POTENTIAL DC " + g.dc + " - " + g.name};
  // A basis shared by all members is said once under the heading; when there are several, each row
  // gets its own in a BASIS column.
  std::set<std::string> bases;
  for (const auto& m : g.members) bases.insert(m.second);
  if (bases.size() == 1) L.push_back("   basis: " + *bases.begin());
  L.push_back("");
  // Members in table order, each with the basis it reached the group by.
  std::vector<std::pair<Entry, std::string>> members;
  // Entry and basis are paired before sorting so that they move together; rows takes the entries
  // out afterwards in the same order.
  for (const auto& m : g.members) members.push_back({*m.first, m.second});
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
    // Wording is compared in lower case first, then code, then source, so entries that differ only
    // in capitals stand next to each other.
    const auto ka = std::make_tuple(text::lower_utf8(a.first.desc), a.first.code, a.first.source);
    const auto kb = std::make_tuple(text::lower_utf8(b.first.desc), b.first.code, b.first.source);
    return ka < kb;
  });
  std::vector<Entry> rows;
  for (const auto& m : members) rows.push_back(m.first);
  if (bases.size() > 1) {
    std::size_t i = 0;
    // The basis is looked up by a running index, not by the entry. This holds only because
    // entry_rows calls extra exactly once per entry, in the order of rows; another call or a
    // skipped one would put bases beside the wrong entries.
    add(L, entry_rows(rows, "BASIS", [&](const Entry&) { return members[i++].second; }));
  } else {
    add(L, entry_rows(rows));
  }
  return L;
}

Lines research_matches(const std::vector<Entry>& entries) {
  Lines L{DOUBLE_RULE,
          "2. POTENTIAL VA DIAGNOSTIC-CODE RESEARCH MATCHES",
          DOUBLE_RULE,
          "A LOCAL RESEARCH CROSS-REFERENCE ONLY. Not an official VA crosswalk, not a",
          "rating, not an entitlement decision, and not advice about what to claim.",
          "Verify every group against 38 CFR Part 4 and the source record.",
          "",
          "Entries are grouped because the reference returned the SAME diagnostic code for",
          "them, not because this document says they are the same condition. Every source",
          "code and description is kept as the record wrote it. One entry can appear in",
          "two groups when the map gives two codes that apply together."};
  std::vector<DcGroup> groups = dc_groups(entries);
  // The sort is stable, so groups that dc_before cannot tell apart keep the order dc_groups gave
  // them.
  std::stable_sort(groups.begin(), groups.end(), dc_before);
  if (groups.empty()) add(L, {"", "   (no entry in this run reached a diagnostic code in the local reference)"});
  for (const DcGroup& g : groups) add(L, dc_group_lines(g));
  L.push_back("");
  return L;
}

Lines other_entries(BySection& by_section) {
  Lines L{DOUBLE_RULE,
          "3. OTHER DIAGNOSES AND FINDINGS WITH NO LOCAL VA DC MATCH",
          DOUBLE_RULE,
          "The local research reference has no VA diagnostic-code result for the entries",
          "below. That does not determine whether an entry matters to a claim. It is said",
          "once here rather than repeated beside every row.",
          "",
          "Each entry keeps its own code system and type. They are not all diagnoses: the",
          "TYPE column says what each one is, and only a disorder is called a diagnosis.",
          ""};
  if (by_section[Section::kOther].empty())
    L.push_back("   (none)");
  else
    add(L, entry_rows(sorted(by_section[Section::kOther]), "TYPE / REASON", kind_text));
  L.push_back("");
  return L;
}

Lines flagged_entries(BySection& by_section) {
  Lines L{DOUBLE_RULE, "4. ADMINISTRATIVE, PROCEDURAL, AND ENTRIES TO VERIFY", DOUBLE_RULE,
          "These are NOT presented as diagnoses. Nothing here was deleted: every one of",
          "them appears again, in full, in the source-page appendix below."};
  const std::tuple<Section, const char*, const char*> subs[] = {
      {Section::kAdmin, "ADMINISTRATIVE OR STATUS CODES",
       "ICD-10 Z-codes: encounters, screening, status, immunization, long-term therapy."},
      {Section::kProcedure, "PROCEDURES AND EVENTS",
       "SNOMED CT concepts the licensed release types as something other than a disorder."},
      {Section::kVerify, "NAMED ENTRIES TO VERIFY",
       "The record named these without enough to establish what they are."}};
  // Each section prints its title even when it has no entries, so a reader sees "(none)" and not a
  // gap.
  for (const auto& [section, title, note] : subs) {
    add(L, {"", title, std::string("   ") + note});
    // The note on the map is printed only under the entries to verify, and only if at least one of
    // them has the reason kSnomedNotAdded.
    if (section == Section::kVerify && std::any_of(by_section[section].begin(), by_section[section].end(),
                                                   [](const Entry& e) { return e.reason == Reason::kSnomedNotAdded; }))
      add(L, {"   SNOMED CT codes among them are typed only with the SNOMED CT to ICD-10-CM map,",
              "   a licensed file that you may add beside the program."});
    L.push_back("");
    if (by_section[section].empty())
      L.push_back("   (none)");
    else
      add(L, entry_rows(sorted(by_section[section]), "TYPE / REASON", kind_text));
  }
  L.push_back("");
  return L;
}

// A code of another system is marked as not ICD-10 in so many words. kNamed entries have no code
// to show, so they must be told apart before the last line.
std::string code_text(const Entry& e) {
  if (e.sys == core::System::kIcd10) return e.code + " (ICD-10-CM)";
  if (e.sys != core::System::kNamed) return e.code + " [" + report::system_label(e.sys) + "] - NOT an ICD-10 code";
  return "(named in the record with no code)";
}

// One entry of the appendix: its fields, then its research lines.
Lines appendix_entry(const Entry& e) {
  const std::string repeat = report::repeat_label(e.repeat);
  Lines L{"",
          field_line(kind_label(e.kind), e.desc + (repeat.empty() ? "" : "  (" + repeat + ")") +
                                             (e.ocr ? "  (OCR - confirm against the source)" : "")),
          field_line("Code", code_text(e)), field_line("Where", e.source),
          field_line("Date", e.date.empty() ? "(none found near this entry)" : e.date + "*")};
  // The Note line is left out when the reason has no text to show.
  if (const std::string r = reason_text(e.reason); !r.empty()) L.push_back(field_line("Note", r));
  L.insert(L.end(), e.facts.lines.begin(), e.facts.lines.end());
  return L;
}

Lines appendix_file(const core::FileEntry& f, std::size_t i, const std::vector<Entry>& entries) {
  Lines L{"", SINGLE_RULE, "F" + std::to_string(i + 1) + " - " + text::printable(f.path)};
  // An unreadable file still gets its heading and the error, so every file of the run can be found
  // in the appendix.
  if (f.error) {
    L.push_back("   could not read: " + *f.error);
    return L;
  }
  std::vector<const Entry*> mine;
  // Entries are matched by the address of their file, not by its path. f must therefore be the
  // run's own element that the entries point to; a copy of it would match nothing.
  for (const Entry& e : entries)
    if (e.file == &f) mine.push_back(&e);
  if (mine.empty()) {
    L.push_back("   (no ICD-10 codes or named diagnoses found)");
    return L;
  }
  std::string prev;
  bool first = true;
  for (const Entry* e : mine) {
    // A file without pages uses one fixed key, so all its entries come under a single heading.
    const std::string key = f.grain == core::Grain::kPage ? report::location_label(e->loc) : "(whole file)";
    // A heading is printed whenever the key changes: entries on pages 5, 5 and 6 give two
    // headings. Entries of one page must be adjacent, or its heading comes up again. The document
    // page and the reviewer shown are those of the first entry under the heading.
    if (first || key != prev) {
      L.push_back("");
      L.push_back("--- " + key + (e->docpage.empty() ? "" : "   |   document page " + e->docpage) + " ---");
      if (!e->reviewer.empty() || !e->reviewed.empty())
        L.push_back(
            field_line("Provider/reviewer", (e->reviewer.empty() ? "(name not given)" : e->reviewer) +
                                                (e->reviewed.empty() ? "" : "  (reviewed " + e->reviewed + ")")));
      prev = key;
      first = false;
    }
    add(L, appendix_entry(*e));
  }
  return L;
}

Lines appendix(const core::RunRecord& run, const std::vector<Entry>& entries) {
  Lines L{DOUBLE_RULE,
          "5. DETAILED SOURCE-PAGE INDEX",
          DOUBLE_RULE,
          "The complete evidence trail, in the order the records were read. Every retained",
          "entry above appears here exactly once, with its page and its full research",
          "status. An entry with NO 'Potential VA DC' line is one the local reference",
          "simply has no row for. That is said here once instead of under every entry."};
  // Passes the element of run.files itself, as the address test in appendix_file needs.
  for (std::size_t i = 0; i < run.files.size(); ++i) add(L, appendix_file(run.files[i], i, entries));
  add(L, {"", DOUBLE_RULE,
          std::to_string(entries.size()) + " clinical record entry reference(s) across " +
              std::to_string(run.files.size()) + " file(s), organized",
          "from the report named above. Nothing here is advice about what to claim."});
  return L;
}

}  // namespace

std::string claim_handoff_text(const core::RunRecord& run) {
  const std::vector<Entry> entries = handoff_entries(run);
  BySection by_section;
  // The piles hold copies in reading order; entries itself stays untouched for the research
  // matches and the appendix.
  for (const Entry& e : entries) by_section[e.section].push_back(e);
  Lines L = head(run);
  add(L, run_summary(run, entries, by_section));
  add(L, research_matches(entries));
  add(L, other_entries(by_section));
  add(L, flagged_entries(by_section));
  add(L, appendix(run, entries));
  std::string out;
  // Whatever record text a line holds is shown escaped, never raw.
  for (const auto& l : L) out += text::escaped(l) + "\n";
  return out;
}

}  // namespace icd::handoff
