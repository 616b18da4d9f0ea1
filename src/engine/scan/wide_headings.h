// The wider reading of diagnosis sections (an option, off by default): more
// heading forms, Impression and Assessment sections, long heading lines split
// into names, and what marks a line as prose rather than a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/regex.h"

namespace icd::scan {

enum class WideSection : unsigned char {
  kNone,
  kDiagnosis,   // a diagnosis heading in a form the default reading does not take
  kConclusion,  // Impression, Assessment: the clinician's conclusion
};

struct WideHeading {
  WideSection section = WideSection::kNone;
  std::size_t text_from = 0;  // where the text after the heading begins (the line's end when none)
};

// "ADMISSION DIAGNOSIS (ES):", "PREOPERATIVE DIAGNOSIS" alone on its line,
// "MEDICAL DIAGNOSIS:", "## DIAGNOSES", "IMPRESSION:", "CLINICAL IMPRESSIONS",
// "ASSESSMENT AND PLAN:". Never a nursing or differential diagnosis.
WideHeading wide_heading(std::u32string_view line);

// A sentence, not a name: a verb or a pronoun ("The patient has ...", "is
// doing well"), or a normal result ("Normal study", "No evidence of ...").
bool reads_as_prose(std::u32string_view name);

// "History of hypertension": a name under a diagnosis heading, not the start
// of a history section.
bool is_history_item(std::u32string_view line);

// "Plan: ..." ends an Assessment.
bool is_plan(std::u32string_view line);

// The first sentence of a conclusion's item: "Nausea and poor appetite.  We
// will start Megace." gives "Nausea and poor appetite".
std::u32string_view first_sentence(std::u32string_view item);

// A list mark in Roman numerals: "I. ", "IV) ".
const text::Regex& roman_mark();

// A heading line's diagnoses, split at commas and semicolons.
std::vector<std::u32string> split_names(std::u32string_view text);

}  // namespace icd::scan
