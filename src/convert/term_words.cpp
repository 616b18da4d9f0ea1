/*
 * Reduces a diagnosis term to keys that can be compared as plain strings. A term first loses its
 * brackets, with or without the words inside, then is cut into lower-case words, rewritten,
 * filtered, made singular and sorted. Both sides of a comparison must pass through the same steps,
 * since a key is a matching form and not always proper English. A separate test picks out lone
 * abbreviations that the table here does not cover.
 */
#include "convert/term_words.h"

#include <algorithm>
#include <map>
#include <set>

namespace icd::convert {
namespace {

// Abbreviations VA's terms use whose meaning is not in doubt.
const std::map<std::string, std::string>& abbreviations() {
  // Keys are lower-case because words_of has already lowered the words looked up. An entry added
  // here also stops unexpanded_abbreviation from reporting that term.
  static const std::map<std::string, std::string> m = {
      {"bph", "benign prostatic hyperplasia"},
      {"cad", "coronary artery disease"},
      {"chf", "congestive heart failure"},
      {"ckd", "chronic kidney disease"},
      {"copd", "chronic obstructive pulmonary disease"},
      {"dvt", "deep vein thrombosis"},
      {"gad", "generalized anxiety disorder"},
      {"gerd", "gastroesophageal reflux disease"},
      {"ibs", "irritable bowel syndrome"},
      {"ocd", "obsessive compulsive disorder"},
      {"osa", "obstructive sleep apnea"},
      {"ptsd", "posttraumatic stress disorder"},
      {"tbi", "traumatic brain injury"},
      {"tmj", "temporomandibular joint disorder"},
  };
  return m;
}

// Words that give a side or add nothing to what a condition is.
bool set_aside(const std::string& w) {
  static const std::set<std::string> words = {"a",    "an",    "the",         "of",    "in",        "on",
                                              "at",   "to",    "left",        "right", "bilateral", "unilateral",
                                              "side", "sided", "unspecified", "nos"};
  return words.count(w) > 0;
}

// "ear" and "eye" after a side ("right ear", "unspecified eye") only say
// which one.
bool side_word(const std::string& w) {
  return w == "left" || w == "right" || w == "bilateral" || w == "unspecified" || w == "unilateral";
}

// "allergies" becomes "allergy" and "kidneys" becomes "kidney", while "abscess", "tinnitus" and
// "pelvis" keep their s. "diabetes" becomes "diabete", which does no harm as the other term is
// changed alike.
std::string singular(const std::string& w) {
  if (w.size() > 4 && w.compare(w.size() - 3, 3, "ies") == 0) return w.substr(0, w.size() - 3) + "y";
  if (w.size() > 3 && w.back() == 's' && w[w.size() - 2] != 's' && w[w.size() - 2] != 'u' && w[w.size() - 2] != 'i')
    return w.substr(0, w.size() - 1);
  return w;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  auto flush = [&] {
    if (!w.empty()) words.push_back(w);
    w.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Both marks vanish without ending the word. A possessive s is skipped with its apostrophe,
    // but only when no letter or digit follows it.
    if (c == '\'' || c == '-') {
      // "meniere's" -> "meniere"; "post-traumatic" -> "posttraumatic"
      if (c == '\'' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'S') &&
          (i + 2 == text.size() || !std::isalnum(static_cast<unsigned char>(text[i + 2]))))
        ++i;
      continue;
    }
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of the word, so
    // an accented letter does not split it.
    if (std::isalnum(c) || c >= 0x80)
      w += static_cast<char>(std::tolower(c));
    else
      flush();
  }
  flush();
  return words;
}

// "Malignant neoplasm of brain" becomes cancer, of, brain; "of" is set aside and sorting gives
// "brain cancer", the same key as "brain cancer" itself.
std::string key_of(const std::string& text) {
  std::vector<std::string> in = words_of(text), words;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == "malignant" && i + 1 < in.size() && singular(in[i + 1]) == "neoplasm") {
      words.push_back("cancer");
      ++i;
      continue;
    }
    // The word before is looked up in the input, where the side is still present. "right ear"
    // loses its ear, while "ringing in ears" keeps it and gives "ear ringing".
    if ((in[i] == "ear" || in[i] == "ears" || in[i] == "eye" || in[i] == "eyes") && i > 0 && side_word(in[i - 1]))
      continue;
    if (const auto it = abbreviations().find(in[i]); it != abbreviations().end()) {
      // The expansion goes through words_of as well, so it is split exactly as the written-out
      // term would be.
      for (const auto& x : words_of(it->second)) words.push_back(x);
      continue;
    }
    words.push_back(in[i]);
  }
  std::vector<std::string> kept;
  for (const auto& w : words)
    if (!set_aside(w)) kept.push_back(singular(w));
  // Sorting removes word order from the comparison; repeated words are kept.
  std::sort(kept.begin(), kept.end());
  std::string key;
  for (const auto& w : kept) key += (key.empty() ? "" : " ") + w;
  return key;
}

// The term with every "(...)" and "[...]" taken out, or only the brackets.
std::string without_modifiers(const std::string& t, bool drop_words) {
  // A bracket becomes a space so that the words on either side do not run together. Depth handles
  // nesting, and a closing bracket with no opening one is kept as an ordinary character.
  std::string out;
  int depth = 0;
  for (char c : t) {
    if (c == '(' || c == '[') {
      ++depth;
      out += ' ';
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
      out += ' ';
    } else if (depth == 0 || !drop_words) {
      out += c;
    }
  }
  return out;
}

}  // namespace

// "tinnitus (ringing)" gives "tinnitus" and then "ringing tinnitus". A term without brackets gives
// the same key twice, and the second is dropped.
std::vector<std::string> term_keys(const std::string& term) {
  std::vector<std::string> keys;
  for (bool drop : {true, false}) {
    const std::string k = key_of(without_modifiers(term, drop));
    if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  return keys;
}

bool unexpanded_abbreviation(const std::string& term) {
  const auto words = words_of(term);
  // The case test below needs the original term, as words_of lowers everything. "ED" is reported;
  // "Ed" is not, and neither is "COPD", which the table expands.
  if (words.size() != 1 || abbreviations().count(words[0])) return false;
  bool upper = false;
  for (char c : term) {
    if (std::islower(static_cast<unsigned char>(c))) return false;
    if (std::isupper(static_cast<unsigned char>(c))) upper = true;
  }
  // A word with no capital at all, such as a bare number, is not an abbreviation.
  return upper;
}

}  // namespace icd::convert
