// The terms of use, their wrapped plain-text form, and writing the record
// of their acceptance. Showing them is the window's job.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd::app {

struct TermsBlock {
  enum Kind { kHead, kBody } kind;
  std::string text;
};

const std::vector<TermsBlock>& disclaimer_blocks();

// Greedy word wrap (a line may end after a hyphen inside a word; a word longer
// than the width is broken).
std::vector<std::string> wrap_text(const std::string& text, std::size_t width);

// The terms wrapped to `width`: two empty lines before each heading, one after
// it and between paragraphs; ends with one line break.
std::string disclaimer_text(std::size_t width = 78);

// The 44-line acceptance record for `version`, accepted at `when`
// ("YYYY-MM-DD HH:MM:SS").
std::string acceptance_record_text(const std::string& version, const std::string& when);

// Writes the record in each of `dirs` that can be written (by default beside
// the program and in the per-user folder); the paths written, in that order.
std::vector<std::string> record_acceptance(const std::string& version, const std::vector<std::string>& dirs);
std::vector<std::string> record_acceptance(const std::string& version);

}  // namespace icd::app
