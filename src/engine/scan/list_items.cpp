/*
 * Classifies single lines of a diagnosis list by regular expression and trims an item down to the
 * words that name its diagnosis. Each pattern sits in a small function as a local static, so it is
 * compiled on first use and shared by later calls. list_mark finds where an item's text begins;
 * item_name sends such text through a chain of cuts, each working on what the one before left in
 * the same string. The yes-or-no tests stand alone, though cut_comma_comment also calls two of
 * them.
 */
#include "scan/list_items.h"

#include <algorithm>
#include <array>

#include "scan/line_tests.h"
#include "scan/wide_headings.h"
#include "text/regex.h"
#include "text/unicode.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

// A period or closing bracket after a bare number counts only before white space, so "1.5 cm" has
// no mark. In "1 - Gout" the dash belongs to the mark, and the text begins at 4.
const Regex& number_mark() {
  // "1 Gout" (a bare number) only before a letter: "2 weeks" is no mark.
  static const Regex re(R"(^\s*(?:\(\d{1,2}\)|#\s?\d{1,2}[.):]?|\d{1,2}(?:[.)](?=\s)|\s*-\s)|\d{1,2}(?=\s+\p{L}))\s*)");
  return re;
}
const Regex& letter_mark() {
  static const Regex re(R"(^\s*\(?[a-z][.)]\s+)");
  return re;
}
const Regex& roman() {
  static const Regex re(R"(^\s*[IVX]{1,4}[.)]\s+)");
  return re;
}
// No white space need follow, so "**Gout**" yields a mark two characters long; the stars left at
// its end go when item_name strips emphasis.
const Regex& bullet_mark() {
  static const Regex re(
      R"(^\s*[\x{2022}\x{25CF}\x{25AA}\x{25E6}\x{00B7}\x{2219}\x{2023}\x{2043}\x{25CB}\x{25A0}\x{25A1}*+\x{2713}\x{2714}\x{2611}\x{2705}\x{2610}\x{2717}\x{2192}]+\s*)");
  return re;
}
// White space must follow the dash, or the minus of "-5" would open an item.
const Regex& dash_mark() {
  static const Regex re(R"(^\s*[-\x{2013}\x{2014}]+\s+)");
  return re;
}
const Regex& axis_label() {
  static const Regex re(R"(^axis\s+[IVX]{1,4}\b\s*[:.\-]?\s*)", Regex::kCaseless);
  return re;
}
const Regex& stressor_axis() {
  static const Regex re(R"(^axis\s+(?:iv|v)\b)", Regex::kCaseless);
  return re;
}
// A hedge after the name: ", likely viral", " ?PMDD", "possibly embolic".
const Regex& hedge_tail() {
  static const Regex re(
      R"((?:,\s*|\s+)(?:most\s+|more\s+|very\s+)?(?:likely|possibl[ey]|poss|probabl[ey]|prob|suspected|suspicious\s+for|query|versus|vs\b\.?|r/o|rule\s+out)\b|\s\?|\s*\?\s*$|,\s*(?:no|nil|not|without)\b)",
      Regex::kCaseless);
  return re;
}
// Where a comment may begin: a spaced dash, an arrow, a semicolon, a colon.
const Regex& comment_break() {
  // A dash needs white space on both sides, which keeps "non-Hodgkin lymphoma" whole; an arrow or
  // a semicolon breaks the text without any.
  static const Regex re(R"(\s+[-\x{2013}\x{2014}]+\s+|\s*\x{2192}\s*|\s*;\s*|:\s+|\s--\s)");
  return re;
}
const Regex& comment_words() {
  static const Regex re(
      R"(\b(?:recommend\w*|requir\w*|needs?|follow\w*|stable|unchanged|improv\w*|resolv\w*|pending|noted|review\w*|awaiting|see|no|nil|not|without|likely|possib\w*|probab\w*|suspect\w*|c/w|consistent|ongoing|currently|worse\w*|better)\b)",
      Regex::kCaseless);
  return re;
}
// Used as a search, so the alternatives carry their own anchors. "Unlikely" and its like count
// only right after a dash or arrow: "PE - unlikely" matches, "PE unlikely" does not.
const Regex& rule_out() {
  static const Regex re(
      R"(^\s*(?:\?|r/o\b|rule[\s-]*out|ruled[\s-]+out|query\b|possible|possibly|probable|probably|likely|suspected|suspect\b|suspicion|questionable|question\s+of|cannot\s+(?:rule|exclude)|concern\s+for|potential|presumed|differential|ddx)|(?:highly\s+|strongly\s+)?(?:suspected|queried)\s*$|^[^\x{2013}\x{2014}\x{2192};]*?\s(?:[-\x{2013}\x{2014}]+|\x{2192})\s*(?:unlikely|less\s+likely|ruled\s+out|excluded)\b|\?\s*$)",
      Regex::kCaseless);
  return re;
}
// The closing word boundary keeps "Nocturia" and "Neglect" from matching as "no" and "neg".
const Regex& negated() {
  static const Regex re(R"(^\s*(?:no|nil|not|negative|neg|without|denies|denied|absent|never|none)\b)",
                        Regex::kCaseless);
  return re;
}
// Searched anywhere in the name, so the word boundaries matter: without the leading one, "order"
// would match inside "disorder". Status words are anchored at both ends instead, so "stable" alone
// matches and "Stable angina" does not.
const Regex& not_diagnosis() {
  static const Regex re(
      R"(\b(?:recommend\w*|request\w*|initiat\w*|activat\w*|referr\w*|referral|consult\w*|follow[\s-]?up|screen\w*|vaccin\w*|immuni[sz]\w*|examination|exam|check[\s-]?up|maintenance|prevent\w*|counsel\w*|education|discuss\w*|order\w*|schedul\w*|pending|candidate|prognosis|margins?|excised|intervention|work[\s-]?up|protocol|pap\s+smear|colonoscopy|admin|billing|adherence|compliance|expectations|mgmt|mgt|management|monitoring|visit|issues?|historian|barrier|contribut\w*|aggravation|exclude|capacity|preconception|contraception|woman|man|gentleman|lady|yo|load|indication|pt|signature|thank|reasoning|testing|treatment)\b|^i\s|\byear[\s-]old\b|^deferred\b|^non-?contributory|\bglobal\s+assessment\b|\bGAF\b|\bdr\.\s|^(?:stable|improving|improved|resolved|resolving|unchanged)\s*$|^\d+\s*(?:y/?o|yrs?|years?|[MF])\b|^(?:BP|HR|RR|SpO2|sats?|temp|BMI|HbA1c|A1c|wt|weight|GCS|NIHSS|ASPECTS|INR|eGFR|Hb)\b\s*(?:score)?\s*:?\s*[<>~]?\d|\bwell\s+today\b|\|\w*\||^\(|\bno\s+(?:\w+\s+)?(?:findings|evidence|abnormalit\w*)\b|\brisk(?:\s+profile)?\s*$|\brisk\s+(?:low|high|mod\w*)\b|^dr\.?\s|,\s*(?:MD|DO|RN|NP|PA|PhD)\b)",
      Regex::kCaseless);
  return re;
}
// Administrative labels match whatever follows their colon. Any other label, of at most 31
// characters and without digits, also needs a number, a comparison sign or a result word as its
// value, so "Anemia: iron deficiency" is no field.
const Regex& field_value() {
  static const Regex re(
      R"(^(?:location|facility|site|clinic|provider|author|entered(?:\s+by)?|recorded(?:\s+by)?|verified(?:\s+by)?|source|status|onset|date|time)\s*:|^[\p{L}][\p{L} /()&'-]{0,30}:\s*(?:\d|[<>\x{2264}\x{2265}~]|(?:no|yes|none|pending|intact|normal|negative|positive|stable|n/?a|unknown)\b|.{0,40}\b(?:positive|negative|pending|detected)\s*$))",
      Regex::kCaseless);
  return re;
}
// Tested against the whole line: after the heading word only a colon may follow, with any text
// behind it. "Plan: MRI" ends the list, "Time to relapse" does not.
const Regex& list_end() {
  static const Regex re(
      R"(^(?:p|plans?|ix|investigations?|mx|management|f/?u|follow[\s-]?up(?:\s+plan)?|safety[\s-]?net(?:ting)?|billing|time|(?:patient\s+)?instructions|patient\s+agreements?|(?:patient\s+)?education|counsell?ing|orders|recommendations?|disposition|discussion|(?:clinical\s+)?reasoning|subjective|objective|s|o|exam(?:ination)?|o/e|hpi|shx|fhx|pmhx|pmh|meds|medications|allergies|results|labs|imaging|procedures?|signed|summary|hospital\s+course|treatment|tx|rx|return\s+precautions)\s*(?::.*)?$)",
      Regex::kCaseless);
  return re;
}
const Regex& differential() {
  static const Regex re(R"(^(?:d(?:dx|iff\w*)\b.{0,30}|less\s+likely\s*:?)$)", Regex::kCaseless);
  return re;
}
const Regex& abbreviation() {
  static const Regex re(R"(^[A-Z][A-Z0-9]{1,5}[a-z]?$)");
  return re;
}

// Words a cut may leave dangling at the end of a name.
constexpr std::array<std::u32string_view, 20> CONNECTORS = {U"w",  U"with", U"and", U"or",  U"in",      U"of",    U"on",
                                                            U"at", U"to",   U"for", U"re",  U"x",       U"+",     U"/",
                                                            U"&",  U"-",    U"now", U"but", U"however", U"\u2013"};

// Status words after which an item only comments on its diagnosis.
constexpr std::array<std::u32string_view, 23> STATUS_CUES = {
    U"clinically", U"currently", U"stable",  U"improving",    U"worsening", U"ongoing",    U"appears",    U"needs",
    U"nil",        U"w/o",       U"without", U"persistent",   U"given",     U"suboptimal", U"controlled", U"known",
    U"very",       U"today",     U"now",     U"longstanding", U"frequent",  U"evident",    U"noted"};
// The same, only in a long item without commas: elsewhere they belong to the
// name ("Anaemia 2\u00B0 blood loss", "URTI on background asthma").
constexpr std::array<std::u32string_view, 5> LONG_CUES = {U"in", U"on", U"2\u00B0", U"2'", U"re"};

bool is_connector(std::u32string_view w) {
  const std::u32string lw = text::lower(w);
  for (auto c : CONNECTORS)
    if (c == lw) return true;
  return false;
}

// The result is a view into the argument's characters, so it must not outlive them.
std::u32string_view strip_emphasis(std::u32string_view s) {
  s = text::trim(s);
  while (!s.empty() && (s.front() == '*' || s.front() == '_' || s.front() == '`')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '*' || s.back() == '_' || s.back() == '`')) s.remove_suffix(1);
  return text::trim(s);
}

// Trailing connectors and punctuation a cut left behind.
void tidy_end(std::u32string& s) {
  // Dropping a word can bare punctuation and dropping punctuation can bare a word, so both steps
  // repeat. "Pneumonia, now on" loses "on", then "now", then the comma. A single remaining word is
  // kept even if it is a connector.
  for (;;) {
    while (!s.empty() && (text::is_space(s.back()) || s.back() == ',' || s.back() == ';' || s.back() == ':' ||
                          s.back() == '(' || s.back() == '.'))
      s.pop_back();
    const std::size_t sp = s.find_last_of(U' ');
    if (sp == std::u32string::npos || !is_connector(std::u32string_view(s).substr(sp + 1))) return;
    s.erase(sp);
  }
}

// The first sentence: a period and a space after a word of three letters or
// more ("Dr. Lee" and "St. John" stay whole).
void cut_sentence(std::u32string& s) {
  for (std::size_t i = 3; i + 1 < s.size(); ++i) {
    if (s[i] != '.' || !text::is_space(s[i + 1])) continue;
    // Counts whatever stands between the period and the last space, digits and signs included.
    // "Gout. Start colchicine" gives 4 and is cut to "Gout"; the "Dr." in "seen by Dr. Lee" gives
    // 2 and is passed over.
    std::size_t letters = 0;
    for (std::size_t k = i; k > 0 && !text::is_space(s[k - 1]); --k) ++letters;
    if (letters >= 3) {
      s.erase(i);
      return;
    }
  }
}

void cut_hedge(std::u32string& s) {
  Match m;
  // A match at 0 is left alone, since cutting there would empty the name. "URTI, likely viral"
  // matches at 4 and becomes "URTI".
  if (hedge_tail().search(s, m) && m.begin() > 0) s.erase(m.begin());
}

// At the first break, drop what follows when it reads as a comment.
void cut_comment(std::u32string& s) {
  Match m;
  if (!comment_break().search(s, m) || m.begin() == 0) return;
  const std::u32string_view tail = text::trim(std::u32string_view(s).substr(m.end()));
  // "Asthma - stable" is cut because its tail starts in lower case. "Stroke - Left MCA" stays: a
  // capital, no comment word, and only four words, the dash being one of them.
  const bool comment = tail.empty() || text::is_lower(tail.front()) || (tail.front() >= '0' && tail.front() <= '9') ||
                       comment_words().contains(tail) || word_count(s) > 8;
  if (comment) s.erase(m.begin());
}

// A comma before a comment or a plan: "Healing fracture, good prognosis".
void cut_comma_comment(std::u32string& s) {
  const std::size_t comma = s.find(U", ");
  if (comma == std::u32string::npos || comma == 0) return;
  // The tail runs to the end of the item, so a later part can decide: "Fracture, left wrist,
  // follow-up" becomes "Fracture".
  const std::u32string_view tail = std::u32string_view(s).substr(comma + 2);
  if (is_not_diagnosis(tail) || is_negated(tail) || reads_as_prose(tail)) s.erase(comma);
}

// A long item: its first clause, then, still long, up to its first status word
// outside parentheses.
void cut_long(std::u32string& s) {
  if (s.size() > LONGEST_NAME) {
    const std::size_t comma = s.find(U", ");
    if (comma != std::u32string::npos && comma > 0) s.erase(comma);
  }
  // A single word has no later word to cut at. Two are enough for the status words below: "Asthma
  // stable" becomes "Asthma" whatever its length.
  if (word_count(s) < 2) return;
  int depth = 0;
  std::size_t words = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && depth > 0) --depth;
    // Goes on only at the last space before a word. The opening word is therefore never tested,
    // and "Persistent cough" keeps its name although "persistent" is a cue.
    if (!text::is_space(s[i]) || i + 1 >= s.size() || text::is_space(s[i + 1])) continue;
    ++words;
    std::size_t j = i + 1;
    while (j < s.size() && !text::is_space(s[j])) ++j;
    // The word keeps its punctuation, so "stable," equals no cue, nor does "(now"; words after an
    // opening bracket are skipped by depth until it closes.
    const std::u32string w = text::lower(std::u32string_view(s).substr(i + 1, j - i - 1));
    if (depth > 0) continue;
    // A long run of words without a comma: telegraphic, not dictated.
    const bool long_item = word_count(s) > 8 && s.find(U',') == std::u32string::npos;
    if (w == U"in") {  // "in context of", "in keeping with": a comment in any item
      std::size_t k = j;
      while (k < s.size() && text::is_space(s[k])) ++k;
      // Both words have seven letters, so one slice serves for either.
      const std::u32string next = text::lower(std::u32string_view(s).substr(k, 7));
      if (next == U"context" || next == U"keeping") {
        s.erase(i);
        return;
      }
    }
    bool cue = std::find(STATUS_CUES.begin(), STATUS_CUES.end(), w) != STATUS_CUES.end();
    // "in" and "on" often belong to a name, so they cut only here; a word opening with an up or
    // down arrow does too.
    if (long_item)
      cue = cue || std::find(LONG_CUES.begin(), LONG_CUES.end(), w) != LONG_CUES.end() ||
            (!w.empty() && (w.front() == 0x2191 || w.front() == 0x2193));
    if (cue) {
      s.erase(i);
      return;
    }
  }
}

}  // namespace

std::size_t word_count(std::u32string_view s) {
  std::size_t n = 0;
  bool in_word = false;
  for (char32_t c : s) {
    const bool space = text::is_space(c);
    // Adds one where a word starts. Punctuation standing alone counts as a word, which matters to
    // the limits of eight in cut_comment and cut_long.
    n += !space && !in_word;
    in_word = !space;
  }
  return n;
}

// The patterns open with different characters, or differ in case for roman and letter marks, so at
// most one fits a line and their order decides nothing. Without a mark the kind is kNone and the
// end 0.
ListMark list_mark(std::u32string_view line) {
  Match m;
  if (number_mark().match_at(line, 0, m)) return {MarkKind::kNumber, m.end()};
  if (roman().match_at(line, 0, m)) return {MarkKind::kRoman, m.end()};
  if (letter_mark().match_at(line, 0, m)) return {MarkKind::kLetter, m.end()};
  if (dash_mark().match_at(line, 0, m)) return {MarkKind::kDash, m.end()};
  if (bullet_mark().match_at(line, 0, m)) return {MarkKind::kBullet, m.end()};
  return {};
}

// The order matters. In "URTI - likely viral" the hedge goes first and leaves "URTI -"; tidy_end
// then drops the dash as a connector, so it must follow all the cuts.
std::u32string item_name(std::u32string_view item) {
  std::u32string s(strip_emphasis(item));
  Match m;
  if (axis_label().match_at(s, 0, m)) {
    // Axis IV (stressors) and V (functioning) name no diagnosis.
    if (stressor_axis().match_at(s, 0, m)) return {};
    s.erase(0, m.end());
  }
  s = clean_dx(s);
  cut_sentence(s);
  cut_hedge(s);
  cut_comment(s);
  cut_comma_comment(s);
  cut_long(s);
  tidy_end(s);
  return clean_dx(s);
}

// Has to see the item before item_name does: that turns "Fatigue ?" into "Fatigue", and the doubt
// is gone.
bool is_rule_out(std::u32string_view item) { return rule_out().contains(item); }

bool is_negated(std::u32string_view name) {
  Match m;
  return negated().match_at(name, 0, m);
}

bool is_not_diagnosis(std::u32string_view name) { return not_diagnosis().contains(name); }

bool is_field_value(std::u32string_view line) {
  Match m;
  return field_value().match_at(text::trim(line), 0, m);
}

bool ends_list(std::u32string_view line) {
  const std::u32string_view s = strip_emphasis(line);
  // A line opening with "#" is decided here alone, by whether it holds a letter. "#3" does not end
  // the list, but "#1 Gout" does, so a caller that wants it as an item must ask list_mark first.
  if (!s.empty() && s.front() == '#')  // a markdown heading, not a lone mark
    return std::any_of(s.begin(), s.end(), [](char32_t c) { return text::is_lower(c) || (c >= 'A' && c <= 'Z'); });
  return list_end().full_match(s);
}

bool is_differential_heading(std::u32string_view line) {
  std::u32string_view s = strip_emphasis(line);
  while (!s.empty() && s.back() == ':') s.remove_suffix(1);
  return differential().full_match(s);
}

bool is_axis_label(std::u32string_view line) {
  Match m;
  return axis_label().match_at(text::trim(line), 0, m);
}

bool is_short_abbreviation(std::u32string_view name) { return abbreviation().full_match(name); }

// A lower-case letter of any script fails the test, while only A to Z count as capitals. Digits
// and signs are ignored: "T2DM" has three capitals and passes, "B12" has one and fails.
bool is_all_capitals(std::u32string_view s) {
  std::size_t caps = 0;
  for (char32_t c : s) {
    if (text::is_lower(c)) return false;
    if (c >= 'A' && c <= 'Z') ++caps;
  }
  return caps >= 2;
}

}  // namespace icd::scan
