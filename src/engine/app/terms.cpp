/*
 * Holds the terms as blocks, lays them out as wrapped plain text and writes that text into the
 * acceptance record. The path runs from disclaimer_blocks through wrap_text and disclaimer_text to
 * acceptance_record_text, whose result record_acceptance stores in the folders it can write to.
 * The record therefore contains the full wording that was accepted, and a change to a block
 * changes later records too.
 */
#include "app/terms.h"

#include <cstdlib>
#include <ctime>

#include <filesystem>

#include "app/acceptance.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::app {

const std::vector<TermsBlock>& disclaimer_blocks() {
  static const std::vector<TermsBlock> blocks = {
      {TermsBlock::kBody, "This program reads documents and lists the diagnosis codes it finds. That is all it does."},
      {TermsBlock::kHead, "It is not medical advice."},
      {TermsBlock::kBody,
       "Nothing it produces is a diagnosis, a medical opinion, or a substitute for speaking with a "
       "doctor."},
      {TermsBlock::kHead, "It is not legal advice."},
      {TermsBlock::kBody,
       "Nothing it produces is a legal opinion or a substitute for speaking with an attorney or an "
       "accredited representative. A diagnosis code is not a claim, a rating, or a decision."},
      {TermsBlock::kHead, "It will miss things."},
      {TermsBlock::kBody,
       "No tool of this kind can pull every detail out of every document. Scanned pages, "
       "handwriting, unusual layouts, faint print, tables, and photographed paper records can all "
       "defeat it. Codes may be missed, misread, or tied to the wrong date. The dates it shows are "
       "approximate. A diagnosis written in plain words with no code beside it may not be picked up "
       "at all."},
      {TermsBlock::kHead, "Check everything against the original records."},
      {TermsBlock::kBody,
       "Treat the report as a starting point for your own review, never as the final word. Before "
       "you rely on any item, especially for a medical or legal decision, open the source document "
       "and confirm it with your own eyes."},
      {TermsBlock::kBody, "You use this tool at your own risk. It is provided as-is, with no warranty of any kind."},
  };
  return blocks;
}

// Works in two passes: the text is cut into chunks, then the chunks are packed into lines. Width
// counts code points, not bytes, and must be at least 1, since breaking a long word takes `width`
// characters off it at a time.
std::vector<std::string> wrap_text(const std::string& utf8, std::size_t width) {
  const std::u32string text = text::decode_lenient_keep_bom(utf8);
  // Chunks: runs of white space (folded to one blank each) and words, with
  // words split after a hyphen that stands between two letters.
  std::vector<std::u32string> chunks;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text::is_space(text[i])) {
      while (i < text.size() && text::is_space(text[i])) ++i;
      // Line breaks and tabs in the input become one blank as well, so existing line ends do not
      // survive.
      chunks.push_back(U" ");
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !text::is_space(text[j])) {
      ++j;
      // "as-is," becomes "as-" and "is,". A hyphen that starts a chunk or stands next to another
      // hyphen does not split it, so "-5" and "a--b" stay whole. The test `j - 1 > i` also keeps
      // `text[j - 2]` inside the chunk.
      if (text[j - 1] == '-' && j - 1 > i && j < text.size() && !text::is_space(text[j]) && text[j] != '-' &&
          text[j - 2] != '-')
        break;
    }
    chunks.push_back(text.substr(i, j - i));
    i = j;
  }
  std::vector<std::string> lines;
  std::u32string line;
  // Ends the current line without its trailing blanks; a line left empty is not added, so the
  // result holds no empty lines.
  auto finish = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(text::encode(line));
    line.clear();
  };
  for (std::u32string chunk : chunks) {
    // A blank never starts a line.
    if (chunk == U" " && line.empty()) continue;
    if (line.size() + chunk.size() <= width) {
      line += chunk;
      continue;
    }
    // A blank is one character, so when it does not fit the line is exactly full; the blank is
    // dropped at the break.
    if (chunk == U" ") {
      finish();
      continue;
    }
    if (chunk.size() > width) {  // too long for any line: break it
      // The start of the word fills what is left of the current line. With width 5, "ab cdefghij"
      // gives "ab cd", "efghi" and "j".
      const std::size_t room = width > line.size() ? width - line.size() : 0;
      line += chunk.substr(0, room);
      chunk.erase(0, room);
      finish();
      while (chunk.size() > width) {
        line = chunk.substr(0, width);
        chunk.erase(0, width);
        finish();
      }
      // At least one character is left here, because the loop stops only at `width` or fewer; the
      // next chunk may join it on the line.
      line = chunk;
      continue;
    }
    // The word fits on a line of its own, so it moves down whole.
    finish();
    line = chunk;
  }
  finish();
  return lines;
}

std::string disclaimer_text(std::size_t width) {
  std::vector<std::string> pieces;
  for (const TermsBlock& b : disclaimer_blocks()) {
    // Each block already leaves one empty piece after it; this second one makes the gap before a
    // heading two lines. The first block gets none.
    if (b.kind == TermsBlock::kHead && !pieces.empty()) pieces.push_back("");
    std::string wrapped;
    for (const auto& l : wrap_text(b.text, width)) wrapped += (wrapped.empty() ? "" : "\n") + l;
    pieces.push_back(wrapped);
    pieces.push_back("");
  }
  std::string joined;
  for (std::size_t k = 0; k < pieces.size(); ++k) joined += (k ? "\n" : "") + pieces[k];
  // Trimming removes the empty piece left after the last block, so the text ends with a single
  // line break.
  return text::trim_utf8(joined) + "\n";
}

std::string acceptance_record_text(const std::string& version, const std::string& when) {
  // The rule is as long as the width passed to disclaimer_text below; change both together.
  const std::string rule(78, '-');
  return "ICD-10 Zadevuvuv Azuvavire - terms accepted\n"
         "Version:   " +
         version +
         "\n"
         "Accepted:  " +
         when +
         "\n"
         "User:      " +
         core::sys::account_name() +
         "\n"
         "Machine:   " +
         core::sys::computer_name() +
         "\n"
         "\n"
         "The person named above ticked the box and clicked Accept on the following terms:\n"
         "\n" +
         rule + "\n" + disclaimer_text(78) + rule + "\n";
}

std::vector<std::string> record_acceptance(const std::string& version) {
  return record_acceptance(version, core::candidate_dirs());
}

std::vector<std::string> record_acceptance(const std::string& version, const std::vector<std::string>& dirs) {
  // Built once before the loop, so each copy carries the same time.
  const std::string text = acceptance_record_text(version, core::local_time("%Y-%m-%d %H:%M:%S"));
  std::vector<std::string> written;
  for (const auto& dir : dirs) {
    // A folder that cannot be written, or whose write fails below, is passed over and the rest are
    // still tried. An empty result means that no record was stored.
    if (!core::writable(dir)) continue;
    const std::string path = core::sys::text(core::sys::path(dir) / ACCEPT_NAME);
    try {
      core::write_private_file(path, text);
      written.push_back(path);
    } catch (const std::exception&) {
    }
  }
  return written;
}

}  // namespace icd::app
