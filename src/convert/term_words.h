// The comparable form of a diagnosis term: its words, normalised and sorted,
// so that "Tinnitus, right ear", "tinnitus" and "TINNITUS" compare equal and
// "abscess, brain" equals "brain abscess".
#pragma once

#include <string>
#include <vector>

namespace icd::convert {

// The keys a term can be compared by: the term without the words in
// parentheses or brackets (ICD-10-CM's nonessential modifiers), then with
// them. Each key is the term's words, lower-cased, with apostrophes and
// hyphens closed up, plurals made singular, "malignant neoplasm" read as
// "cancer", known abbreviations written out, and the words that only give a
// side or say nothing (left, right, bilateral, unspecified, NOS, of, the, ...)
// set aside; sorted and joined by single spaces. Duplicates and empty keys
// are left out.
std::vector<std::string> term_keys(const std::string& term);

// True when the term is a lone abbreviation that is not written out (ED, MS,
// PVD): such a term names too many things to be matched.
bool unexpanded_abbreviation(const std::string& term);

}  // namespace icd::convert
