/*
 * Sorts a line into a diagnosis heading, a conclusion heading or neither, and judges or cuts the
 * words of a single item. wide_heading tries two diagnosis patterns, then two conclusion ones, and
 * reports where the text after the heading begins. The other functions stand alone: no state
 * passes between calls except the patterns, each built on first use and then reused.
 */
#include "scan/wide_headings.h"

#include "text/unicode.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

// An optional markdown mark, up to four qualifying words, then the heading
// word; a colon after it, or nothing else on the line.
const Regex& diagnosis_heading() {
  static const Regex re(
      R"(^(?:#{1,6}\s*)?(?:\*\*|__)?\s*(?:[A-Za-z][A-Za-z/&-]*\s+){0,4}?diagnos(?:is|es|[ei]s\s*\(\s*es\s*\))\s*(?:\*\*|__)?\s*(?::|$)(?:\s*(?:\*\*|__))?)",
      Regex::kCaseless);
  return re;
}
// Only these words may qualify an Impression or Assessment: a "nutritional",
// "spiritual" or "suicide risk" assessment, or an NIHSS one, is no conclusion.
const Regex& conclusion_heading() {
  // The tail takes in "and Plan" or "/Recommendations", so that the text after the heading starts
  // past it. A dash closes the heading only with white space behind it: "Assessment-based" does
  // not match.
  static const Regex re(
      R"(^(?:#{1,6}\s*)?(?:\*\*|__)?\s*(?:(?:initial|final|clinical|diagnostic|endoscopic|overall|working|preliminary|provisional|radiologic(?:al)?|pathologic(?:al)?|physician'?s?|admission|admitting|discharge|my|general|medical|primary)\s+){0,2}(?:impressions?|assessments?|impr?)(?:\s*(?:and|&|/|\+)\s*(?:plans?|recommendations?|report|dx|diagnos[ie]s|a)\b){0,2}(?:\s*\([^)]{0,40}\))?\s*(?:\*\*|__)?\s*(?::|-\s|$)(?:\s*(?:\*\*|__))?)",
      Regex::kCaseless);
  return re;
}
// The SOAP "A" and its kin: "A", "A:", "A/P", "A&P", "A -".
const Regex& short_conclusion() {
  // A colon, a spaced dash or the line's end must follow, or the article in "A 50-year-old man"
  // would match.
  static const Regex re(R"(^(?:\*\*)?a(?:\s*(?:/|&|\+)\s*p)?(?:\*\*)?\s*(?::|-\s|$)(?:\s*\*\*)?)", Regex::kCaseless);
  return re;
}
// "DX:", "Working dx", "Provisional Dx", "Problem List", "Active Problems".
const Regex& short_diagnosis() {
  static const Regex re(
      R"(^(?:#{1,6}\s*)?(?:\*\*|__)?\s*(?:(?:(?:working|provisional|final|discharge|admission|admitting|principal|primary|secondary|pre-?op|post-?op)\s+)?dx|(?:(?:active|current|chronic|medical|ongoing|major)\s+)?problems?(?:\s+list)?)\s*(?:\*\*|__)?\s*(?::|$)(?:\s*(?:\*\*|__))?)",
      Regex::kCaseless);
  return re;
}
const Regex& excluded() {
  static const Regex re(R"(nursing|differential|rule\s+out|working\s+diagnosis\s+of)", Regex::kCaseless);
  return re;
}
// Verbs and pronouns count anywhere, "negative" only at the start, so "Triple negative breast
// cancer" is still a name.
const Regex& prose() {
  static const Regex re(
      R"(\b(?:is|are|was|were|be|been|being|has|have|had|will|would|should|shall|may|might|can|could|does|did|do|appears?|seems?|denies|denied|reports?|reported|states?|stated|continues?|continued|recommends?|recommended|discussed|presents?|presented|underwent|tolerated|agrees?|understands?|feels?|felt|patient|he|she|they|we|his|her|their|our|please)\b|^(?:normal|unremarkable|negative|no\s)|within\s+normal\s+limits|no\s+evidence\s+of)",
      Regex::kCaseless);
  return re;
}
const Regex& history_item() {
  // The lookahead keeps out "History of present illness", which heads a section.
  static const Regex re(R"(^(?:\d{1,2}[.)]\s+)?(?:personal\s+|past\s+)?history\s+of\s+(?!present\b))",
                        Regex::kCaseless);
  return re;
}
const Regex& plan() {
  // The word boundary keeps "Plantar fasciitis" from matching.
  static const Regex re(R"(^plans?\b)", Regex::kCaseless);
  return re;
}

}  // namespace

WideHeading wide_heading(std::u32string_view line) {
  Match m;
  WideHeading h;
  // Diagnosis goes first because "Assessment and Diagnosis:" fits both kinds.
  if (diagnosis_heading().match_at(line, 0, m) || short_diagnosis().match_at(line, 0, m))
    h.section = WideSection::kDiagnosis;
  else if (conclusion_heading().match_at(line, 0, m) || short_conclusion().match_at(line, 0, m))
    h.section = WideSection::kConclusion;
  else
    return h;
  // Only the heading itself is tested: "Differential diagnosis:" is dropped, "Diagnosis: rule out
  // sepsis" is kept.
  if (excluded().contains(line.substr(0, m.end()))) return {};
  // For "IMPRESSION: Gout" this is 11, just past the colon; the blank is left for the caller to
  // trim.
  h.text_from = m.end();
  return h;
}

bool reads_as_prose(std::u32string_view name) { return prose().contains(name); }

bool is_history_item(std::u32string_view line) {
  Match m;
  return history_item().match_at(line, 0, m);
}

bool is_plan(std::u32string_view line) {
  Match m;
  return plan().match_at(line, 0, m);
}

std::u32string_view first_sentence(std::u32string_view item) {
  // Stops where a blank and a letter can no longer follow, so a final full stop stays.
  for (std::size_t i = 0; i + 2 < item.size(); ++i) {
    if (item[i] != '.' || !text::is_space(item[i + 1])) continue;
    std::size_t j = i + 1;
    while (j < item.size() && text::is_space(item[j])) ++j;
    // A lower-case letter or digit after the stop does not end the sentence: "approx. 3 cm" stays
    // whole.
    if (j < item.size() && item[j] >= 'A' && item[j] <= 'Z') return item.substr(0, i);
  }
  return item;
}

const Regex& roman_mark() {
  // Case counts here, unlike in the patterns above: "iv. " is no mark.
  static const Regex re(R"(^\s*[IVX]{1,4}[.)]\s+)");
  return re;
}

std::vector<std::u32string> split_names(std::u32string_view text) {
  std::vector<std::u32string> out;
  std::size_t from = 0;
  // Runs one step past the end to take the last part: "Gout, asthma;" gives two names, its empty
  // tail dropped.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',' && text[i] != ';') continue;
    const std::u32string_view part = text::trim(text.substr(from, i - from));
    if (!part.empty()) out.emplace_back(part);
    from = i + 1;
  }
  return out;
}

}  // namespace icd::scan
