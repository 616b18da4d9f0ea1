// VA Blue Button reports (My HealtheVet "Personal Information Report"), in
// text or saved as PDF: read as the structured documents they are. The
// problem list, the pathology reports' diagnoses and self-reported medical
// events are taken from their fields; notes, admissions and other free-text
// sections get the usual reading; the rest (medications, allergies, labs,
// vitals, family history, ...) is read for codes only, since names there are
// not the veteran's diagnoses. Every finding is placed on its line, or in a
// PDF on its page.
#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "readers/decoded_text.h"
#include "readers/format.h"
#include "readers/handlers.h"
#include "scan/dates.h"
#include "text/ascii.h"
#include "text/lines.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

using text::Regex;

enum class Part : unsigned char { kCodesOnly, kFreeText, kProblems, kPathology, kEvents };

struct SectionKind {
  std::u32string_view title;
  Part part;
};

// Sections by their printed titles, in capitals as the report prints them.
constexpr std::array<SectionKind, 13> SECTIONS = {{
    {U"VA PROBLEM LIST", Part::kProblems},
    {U"PROBLEM LIST", Part::kProblems},
    {U"VA PATHOLOGY REPORTS", Part::kPathology},
    {U"SELF REPORTED MEDICAL EVENTS", Part::kEvents},
    {U"MEDICAL EVENTS", Part::kEvents},
    {U"VA NOTES", Part::kFreeText},
    {U"VA ADMISSIONS AND DISCHARGES", Part::kFreeText},
    {U"VA RADIOLOGY REPORTS", Part::kFreeText},
    {U"VA ELECTROCARDIOGRAM (EKG) REPORTS", Part::kFreeText},
    {U"VA DISCHARGE SUMMARIES", Part::kFreeText},
    {U"VA PROGRESS NOTES", Part::kFreeText},
    {U"VA CONSULTS", Part::kFreeText},
    {U"VA CHALLENGES", Part::kCodesOnly},
}};

const Regex& section_line() {
  static const Regex re(R"(^\s*-{3,}\s+([A-Z][A-Z0-9 /&(),.'-]*?[A-Z)])\s+-{3,}\s*$)");
  return re;
}

// "VA Problem List" as a person reads it.
std::string title_case(std::u32string_view title) {
  std::u32string out(title);
  bool word_start = true;
  for (char32_t& c : out) {
    if (c == ' ' || c == '(' || c == '/') {
      word_start = true;
      continue;
    }
    if (!word_start && c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    word_start = false;
  }
  // Initialisms stay in capitals.
  for (std::u32string_view keep : {U"Va ", U"Ekg", U"Dod "}) {
    const auto at = out.find(keep);
    if (at != std::u32string::npos)
      for (std::size_t i = 0; i < keep.size() && keep[i] != ' '; ++i)
        out[at + i] = out[at + i] >= 'a' && out[at + i] <= 'z' ? out[at + i] - 'a' + 'A' : out[at + i];
  }
  return text::encode(out);
}

// Layout tokens VistA leaves in report text ("|TAB|", "|NOWRAP|", "|BLANK(3)|").
const Regex& layout_token() {
  static const Regex re(R"(\|[A-Z]+(?:\(\d+\))?\|)");
  return re;
}

std::u32string without_layout_tokens(std::u32string_view line) {
  std::u32string out;
  std::size_t at = 0;
  text::Match m;
  while (layout_token().search(line, at, m)) {
    out.append(line.substr(at, m.begin() - at));
    out.push_back(' ');
    at = m.end();
  }
  out.append(line.substr(at));
  return std::u32string(text::trim(out));
}

// "Label:   value" fields of the report's records.
// A "Label:  value" line: the label (a letter, then letters, blanks and
// "/#&()-") before the first colon, and the value after it, both trimmed.
// Told by hand in one pass: a pattern's lazy label tried every blank of a
// line padded with thousands and gave up at its limit, losing the line.
bool field_parts(std::u32string_view line, std::u32string_view& label, std::u32string_view& value) {
  const std::size_t colon = line.find(U':');
  if (colon == std::u32string_view::npos) return false;
  label = text::trim(line.substr(0, colon));
  if (label.empty() || !text::is_ascii_alpha(label[0])) return false;
  for (char32_t c : label)
    if (!text::is_ascii_alpha(c) && c != U' ' && std::u32string_view(U"/#&()-").find(c) == std::u32string_view::npos)
      return false;
  value = text::trim(line.substr(colon + 1));
  return true;
}

bool is_field(std::u32string_view line) {
  std::u32string_view label, value;
  return field_parts(line, label, value);
}

bool field(std::u32string_view line, std::u32string_view label, std::u32string& value) {
  std::u32string_view l, v;
  if (!field_parts(line, l, v) || l.size() != label.size()) return false;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (text::ascii_lower(static_cast<char>(l[i])) != text::ascii_lower(static_cast<char>(label[i]))) return false;
  value = std::u32string(v);
  return true;
}

// "11 Feb 2013 @ 1200" gives "11 Feb 2013".
std::string date_of(std::u32string_view value) {
  const auto at = value.find(U'@');
  if (at != std::u32string_view::npos) value = value.substr(0, at);
  return text::encode(text::trim(value));
}

// A code the report prints after a problem's name: "(ICD-9-CM 309.81)".
const Regex& trailing_code() {
  static const Regex re(
      R"(\s*\(\s*(ICD-?9(?:-?CM)?|ICD-?10(?:-?CM)?|SNOMED(?:\s?CT)?|SCT)\s*:?\s*([A-Z]?\d[\dA-Z]*(?:\.[\dA-Z]+)?)\s*\)\s*$)",
      Regex::kCaseless);
  return re;
}

// A rule-out, a question or a negative finding names no diagnosis.
const Regex& not_a_diagnosis() {
  static const Regex re(
      R"(^(?:R/O\b|RO\b|RULE[- ]?OUT|RULED OUT|POSSIBLE\b|PROBABLE\b|QUESTIONABLE\b|SUSPECT|NO\b|NOT\b|NEGATIVE\b|NONE\b|SEE\b|N/A\b|DEFERRED\b)|\?|\bNO (?:EVIDENCE|FINDINGS|ABNORMALIT|MALIGNAN|TUMOR|DIAGNOSTIC))",
      Regex::kCaseless);
  return re;
}

// The report's lines, the sink they go to, and where each line stands when
// they were taken from the pages of a PDF (none: line n of the text).
struct Reading {
  const scan::Lines& lines;
  BlockSink& sink;
  std::span<const scan::LinePlace> places;
};

// Where `name` stands on its line: the whole name, else its longest leading
// words there (a name run over onto the next lines).
std::optional<std::pair<std::size_t, std::size_t>> name_on_line(std::u32string_view line, std::u32string_view name) {
  for (std::u32string_view n = text::trim(name); !n.empty();) {
    if (const auto at = scan::place_of(line, n)) return at;
    const std::size_t space = n.find_last_of(U' ');
    if (space == std::u32string_view::npos) break;
    n = text::trim(n.substr(0, space));
  }
  return std::nullopt;
}

void add(const Reading& r, std::size_t line, std::u32string_view name, std::string date, std::string code = {},
         core::System sys = core::System::kNamed) {
  ListedEntry e;
  std::optional<std::size_t> offset = 0;
  if (line < r.places.size()) {
    e.loc = r.places[line].loc;
    offset = r.places[line].offset;
  } else {
    e.loc = {core::LocKind::kLine, static_cast<int>(line) + 1};
  }
  if (const auto at = name_on_line(r.lines[line], name); at && offset)
    e.span = core::Span{*offset + at->first, *offset + at->second, 0};
  e.name = text::encode(name);
  e.date = std::move(date);
  e.code = std::move(code);
  e.sys = sys;
  r.sink.entry(std::move(e));
}

// The name with a code printed after it split off.
void add_problem(const Reading& r, std::size_t line, std::u32string name, const std::string& date) {
  text::Match m;
  std::string code;
  core::System sys = core::System::kNamed;
  // The code stands in the last parentheses, after the blanks before them:
  // matched there, once, not tried from every blank of a padded line.
  std::size_t from = name.rfind(U'(');
  while (from != std::u32string::npos && from > 0 && text::is_space(name[from - 1])) --from;
  if (from != std::u32string::npos && trailing_code().match_at(name, from, m)) {
    const std::u32string system = std::u32string(m.group(name, 1));
    code = text::encode(m.group(name, 2));
    const bool icd10 = system.find(U"10") != std::u32string::npos;
    const bool icd9 = system.find(U'9') != std::u32string::npos;
    sys = icd10 ? core::System::kIcd10 : icd9 ? core::System::kIcd9Cm : core::System::kSnomedCt;
    name.erase(m.begin());
  }
  const std::u32string_view clean = text::trim(name);
  if (clean.empty() || not_a_diagnosis().match_at(clean, 0, m)) return;
  // An ICD-10 code is the code scan's to find and check against the list.
  if (sys == core::System::kIcd10) {
    code.clear();
    sys = core::System::kNamed;
  }
  add(r, line, clean, date, code, sys);
}

// "Problem:  NAME" records: the name (run over onto lines that are no
// field), its entry date.
void read_problems(const Reading& r, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    std::u32string name;
    if (!field(r.lines[i], U"Problem", name) || name.empty()) continue;
    std::size_t j = i + 1;
    for (; j < end && !text::is_blank(r.lines[j]) && !is_field(r.lines[j]); ++j)
      name += U" " + std::u32string(text::trim(r.lines[j]));
    std::string date;
    std::u32string value;
    for (std::size_t k = j; k < end && !text::is_blank(r.lines[k]); ++k) {
      if (field(r.lines[k], U"Problem", value)) break;
      if (date.empty() &&
          (field(r.lines[k], U"Date/Time Entered", value) || field(r.lines[k], U"Date Entered", value) ||
           field(r.lines[k], U"Date of Onset", value) || field(r.lines[k], U"Onset", value)))
        date = date_of(value);
    }
    add_problem(r, i, std::move(name), date);
  }
}

const Regex& diagnosis_heading() {
  static const Regex re(
      R"(^\s*(?:(?:pre|post)-?operative\s+|final\s+|pathologic(?:al)?\s+|surgical\s+pathology\s+)?diagnos[ie]s\s*(?:\(\s*es\s*\))?\s*:\s*(.*?)\s*$)",
      Regex::kCaseless);
  return re;
}

// Any other heading of a pathology report ends a diagnosis list; a label in
// capitals inside the list ("PROSTATE BIOPSIES:") does not.
const Regex& report_heading() {
  static const Regex re(
      R"(^\s*(?:(?:specimens?|(?:brief\s+)?clinical\s+history|operative\s+findings|gross(?:\s+description)?|microscopic(?:\s+(?:description|exam(?:ination)?))?|supplementary\s+report|comments?|notes?|frozen\s+section|addendum|pathologists?|procedure|history|date\s+\w+|accession)\s*(?:#\s*)?:|=====|-----))",
      Regex::kCaseless);
  return re;
}

const Regex& item_mark() {
  static const Regex re(R"(^\s*(?:\(?[A-Z0-9]{1,2}[).]|[-*])\s+)");
  return re;
}

// The item up to its first full stop: the diagnosis, not the remarks after it.
std::u32string first_sentence(std::u32string_view item) {
  for (std::size_t i = 0; i + 1 < item.size(); ++i)
    if (item[i] == '.' && item[i + 1] == ' ' && !(i > 0 && item[i - 1] >= '0' && item[i - 1] <= '9'))
      return std::u32string(text::trim(item.substr(0, i)));
  std::u32string_view t = text::trim(item);
  while (!t.empty() && (t.back() == '.' || t.back() == ';')) t.remove_suffix(1);
  return std::u32string(text::trim(t));
}

void add_item(const Reading& r, std::size_t line, const std::u32string& item, const std::string& date) {
  const std::u32string name = first_sentence(item);
  text::Match m;
  if (name.size() < 3 || not_a_diagnosis().search(name, 0, m)) return;
  // What follows a site ("RIGHT LOBE: RULE-OUT INFECTION") is tested too.
  const auto label = name.rfind(U": ");
  if (label != std::u32string::npos &&
      not_a_diagnosis().search(text::trim(std::u32string_view(name).substr(label + 2)), 0, m))
    return;
  // A lone specimen label ("PROSTATE BIOPSIES:") names no diagnosis.
  if (name.back() == ':') return;
  add(r, line, name, date);
}

// Each report's diagnosis lists, dated by when the specimen was obtained.
void read_pathology(const Reading& r, std::size_t begin, std::size_t end) {
  std::string date;
  for (std::size_t i = begin; i < end; ++i) {
    const std::u32string line = without_layout_tokens(r.lines[i]);
    std::u32string value;
    if (line.rfind(U"=====", 0) == 0) date.clear();
    if (field(line, U"Date Obtained", value) || (date.empty() && field(line, U"Date Spec taken", value))) {
      date = date_of(value);
      continue;
    }
    text::Match m;
    if (!diagnosis_heading().match_at(line, 0, m)) continue;
    std::u32string item(m.group(line, 1));
    std::size_t item_line = i;
    for (std::size_t j = i + 1; j <= end; ++j) {
      const std::u32string next = j < end ? without_layout_tokens(r.lines[j]) : std::u32string();
      const bool stop = j == end || report_heading().match_at(next, 0, m) || diagnosis_heading().match_at(next, 0, m);
      const bool blank = next.empty();
      const bool marked = !blank && item_mark().match_at(next, 0, m);
      if (stop || blank || marked) {
        if (!item.empty()) add_item(r, item_line, item, date);
        item.clear();
      }
      if (stop) {
        i = j - 1;
        break;
      }
      if (blank) continue;
      if (marked) {
        item = next.substr(m.end());
        item_line = j;
      } else if (item.empty()) {
        // A label line ("PROSTATE BIOPSIES:") stands alone; a plain line starts an item.
        if (next.back() == ':') continue;
        item = next;
        item_line = j;
      } else {
        item += U" " + next;
      }
    }
  }
}

// A self-reported event that is a procedure or a test, not a condition.
const Regex& procedure_event() {
  static const Regex re(
      R"(\b\w*(?:oscopy|ectomy|otomy|ostomy|plasty|graphy|scopy)\b|\b(?:surgery|operation|transplant|replacement|repair|biopsy|vaccin\w*|immuniz\w*|screening|exam\w*|physical|check-?up|test\w*|scan|x-?ray|MRI)\b)",
      Regex::kCaseless);
  return re;
}

// "Medical Event:  NAME" records, dated by their start; procedures and tests
// among them are no diagnoses.
void read_events(const Reading& r, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    std::u32string name, value;
    if (!field(r.lines[i], U"Medical Event", name) || name.empty() || procedure_event().contains(name)) continue;
    std::string date;
    for (std::size_t k = i + 1; k < end && k < i + 4; ++k)
      if (field(r.lines[k], U"Start Date", value)) date = date_of(value);
    add_problem(r, i, std::move(name), date);
  }
}

// A record's own date field, best first: a stay is dated by its discharge.
constexpr std::array<std::u32string_view, 11> RECORD_DATE_FIELDS = {
    U"Discharge Date/Time", U"Discharge Date", U"Admission Date/Time", U"Admission Date", U"Date/Time", U"Date of Note",
    U"Note Date",           U"Date Obtained",  U"Date/Time Performed", U"Date Performed", U"Date"};

int record_date_rank(std::u32string_view line, std::u32string& value) {
  for (std::size_t rank = 0; rank < RECORD_DATE_FIELDS.size(); ++rank)
    if (field(line, RECORD_DATE_FIELDS[rank], value) && !value.empty()) return static_cast<int>(rank);
  return -1;
}

// Findings of the free-text sections without a date of their own take the
// date of the record they stand in (a stay, a note), records being parted
// by rules of "=" signs.
std::vector<std::string> record_dates(const scan::Lines& lines, const scan::Lines& free_text) {
  std::vector<std::string> record_date(lines.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    const bool end = i == lines.size() || lines[i].find(U"=====") != std::u32string_view::npos ||
                     (i < lines.size() && section_line().contains(lines[i]));
    if (!end) continue;
    int best = INT_MAX;
    std::string date;
    std::u32string value;
    for (std::size_t k = start; k < i; ++k) {
      const int rank = record_date_rank(lines[k], value);
      if (rank >= 0 && rank < best) {
        best = rank;
        date = date_of(value);
      }
    }
    for (std::size_t k = start; k < i; ++k)
      if (!free_text[k].empty()) record_date[k] = date;
    start = i + 1;
  }
  return record_date;
}

// Lines a PDF repeats at the top or bottom of its pages ("My HealtheVet Blue
// Button Report", the veteran's name, "Page 3 of 12") are the page's, not the
// report's: left in, they would end an entry a page break splits or be read
// as names. A line is such when, digits aside, it stands in the same place
// among the first or last few lines of three pages in four (two at least),
// the first page's cover allowed for; a page number is such wherever it
// stands in those lines.
constexpr std::size_t FURNITURE_LINES = 3;

const Regex& page_number() {
  static const Regex re(R"(^\s*(?:Page\s+)?\d+\s*(?:(?:of|/)\s*\d+)?\s*$)", Regex::kCaseless);
  return re;
}

// The line with its digits and white space runs folded, so that "Page 3 of 12"
// and "Page 4 of 12" are the same line.
std::u32string furniture_key(std::u32string_view line) {
  std::u32string key;
  for (char32_t c : text::trim(line)) {
    const char32_t k = c >= '0' && c <= '9' ? U'#' : text::is_space(c) ? U' ' : c;
    if (!key.empty() && key.back() == k && (k == U'#' || k == U' ')) continue;
    key.push_back(k);
  }
  return key;
}

// A page's first and last few lines that are not blank, each with its place
// (0, 1, 2 from the top; -1, -2, -3 from the bottom).
std::vector<std::pair<int, std::size_t>> edge_lines(const scan::Lines& page) {
  std::vector<std::pair<int, std::size_t>> out;
  int place = 0;
  for (std::size_t i = 0; i < page.size() && place < int(FURNITURE_LINES); ++i)
    if (!text::is_blank(page[i])) out.push_back({place++, i});
  place = 0;
  for (std::size_t i = page.size(); i-- > 0 && place < int(FURNITURE_LINES);)
    if (!text::is_blank(page[i])) out.push_back({-++place, i});
  return out;
}

void drop_page_furniture(std::vector<scan::Lines>& pages) {
  std::map<std::pair<int, std::u32string>, std::size_t> pages_with;
  for (const scan::Lines& page : pages)
    for (const auto& [place, i] : edge_lines(page)) ++pages_with[{place, furniture_key(page[i])}];
  const std::size_t enough = std::max<std::size_t>(2, (pages.size() * 3 + 3) / 4 - (pages.size() > 2 ? 1 : 0));
  text::Match m;
  for (scan::Lines& page : pages) {
    std::set<std::size_t> drop;
    for (const auto& [place, i] : edge_lines(page))
      if (pages_with[{place, furniture_key(page[i])}] >= enough || page_number().match_at(page[i], 0, m))
        drop.insert(i);
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) page.erase(page.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

// The fields the reading takes its names and dates from, besides a record's
// own date.
constexpr std::array<std::u32string_view, 9> ENTRY_FIELDS = {
    U"Problem",       U"Date/Time Entered", U"Date Entered",  U"Date of Onset",  U"Onset",
    U"Medical Event", U"Start Date",        U"Date Obtained", U"Date Spec taken"};

// A PDF that draws a field's label and its value apart ("Problem:" and, a
// column further, the name) may give them as two lines: such a label and
// the line after it, when that is no field, are one line again.
void join_split_fields(scan::Lines& lines, std::vector<scan::LinePlace>& places, std::deque<std::u32string>& joined) {
  scan::Lines out;
  std::vector<scan::LinePlace> pages;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::u32string value;
    const auto label = [&](std::u32string_view f) { return field(lines[i], f, value) && value.empty(); };
    const bool label_only = std::any_of(ENTRY_FIELDS.begin(), ENTRY_FIELDS.end(), label) ||
                            std::any_of(RECORD_DATE_FIELDS.begin(), RECORD_DATE_FIELDS.end(), label);
    if (label_only && i + 1 < lines.size() && !text::is_blank(lines[i + 1]) && !is_field(lines[i + 1]) &&
        !section_line().contains(lines[i + 1])) {
      joined.push_back(std::u32string(text::trim(lines[i])) + U" " + std::u32string(text::trim(lines[i + 1])));
      out.push_back(joined.back());
      pages.push_back({places[i].loc, std::nullopt});
      ++i;
      continue;
    }
    out.push_back(lines[i]);
    pages.push_back(places[i]);
  }
  lines.swap(out);
  places.swap(pages);
}

// The report's lines, read as the structured document they are.
void read_report(const scan::Lines& lines, BlockSink& sink, std::span<const scan::LinePlace> places = {}) {
  // Lines outside free-text sections are left empty for the line passes.
  scan::Lines free_text(lines.size());
  const Reading reading{lines, sink, places};

  struct Found {
    std::size_t begin, end;
    Part part;
    std::u32string_view title;
  };
  std::vector<Found> sections;
  text::Match m;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!section_line().match_at(lines[i], 0, m)) continue;
    if (!sections.empty()) sections.back().end = i;
    const std::u32string_view title = m.group(lines[i], 1);
    Part part = Part::kCodesOnly;
    for (const SectionKind& s : SECTIONS)
      if (s.title == title) part = s.part;
    sections.push_back({i + 1, lines.size(), part, title});
  }

  std::string read;
  for (const Found& s : sections) {
    if (s.part == Part::kCodesOnly) continue;
    if (s.part == Part::kFreeText)
      for (std::size_t i = s.begin; i < s.end; ++i) free_text[i] = lines[i];
    if (!read.empty()) read += ", ";
    read += title_case(s.title);
  }
  const std::vector<std::string> dates = record_dates(lines, free_text);
  sink.lines({.lines = lines, .places = places, .free_text = &free_text, .dates = dates});
  for (const Found& s : sections) {
    if (s.part == Part::kProblems) read_problems(reading, s.begin, s.end);
    if (s.part == Part::kPathology) read_pathology(reading, s.begin, s.end);
    if (s.part == Part::kEvents) read_events(reading, s.begin, s.end);
  }
  sink.note({core::NoteKind::kSectionsRead, {}, 0, read.empty() ? "none" : read});
}

constexpr std::string_view EXTENSIONS[] = {".txt"};

}  // namespace

bool is_blue_button(std::string_view head) {
  return head.find("MY HEALTHEVET PERSONAL INFORMATION REPORT") != std::string_view::npos ||
         head.find("Produced by the VA Blue Button") != std::string_view::npos ||
         head.find("Produced by the Blue Button") != std::string_view::npos;
}

void read_blue_button_blocks(const Source& source, const ReadContext&, BlockSink& sink) {
  std::u32string decoded;
  const std::size_t replaced = decode_source(source, decoded);
  if (replaced) sink.note({core::NoteKind::kUndecodable, {}, replaced, {}});
  read_report(text::split_lines(decoded), sink);
}

// Told by its banner whatever its name; expected as text.
extern const Format BLUE_BUTTON_FORMAT{
    "VA Blue Button report", EXTENSIONS, {},  is_blue_button, read_blue_button_blocks,
    EvidenceForm::kBlocks,   false,      true};

void read_blue_button_pages(std::span<const LayerPage> pages, BlockSink& sink) {
  std::vector<std::u32string> texts;
  texts.reserve(pages.size());
  for (const LayerPage& p : pages) texts.push_back(text::decode_lenient_keep_bom(p.text));
  std::vector<scan::Lines> page_lines;
  for (const std::u32string& t : texts) page_lines.push_back(text::split_lines(t));
  drop_page_furniture(page_lines);
  // Read as one text, each line placed on its page where it stands there.
  scan::Lines lines;
  std::vector<scan::LinePlace> places;
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (std::u32string_view line : page_lines[p]) {
      lines.push_back(line);
      places.push_back(
          {{core::LocKind::kPage, pages[p].number}, static_cast<std::size_t>(line.data() - texts[p].data())});
    }
  std::deque<std::u32string> joined;
  join_split_fields(lines, places, joined);
  read_report(lines, sink, places);
}

}  // namespace icd::readers
