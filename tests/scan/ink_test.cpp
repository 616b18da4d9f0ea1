// An OCR finding's confidence: the recogniser's words placed in the page's
// text give each row read by OCR the confidence of the words that show it.
#include <gtest/gtest.h>

#include "scan/file_scan.h"
#include "scan/ink.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using core::LocKind;
using core::Row;

const core::CodeList kCodes = {{"E119", "Type 2 diabetes mellitus without complications"},
                               {"I10", "Essential (primary) hypertension"}};

// The words of `text` from `from` on, each given the confidence listed for it
// in turn.
std::vector<InkWord> words_of(const std::u32string& text, std::size_t from, std::vector<int> confidences) {
  std::vector<InkWord> out;
  std::size_t i = from, n = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == U' ' || text[i] == U'\n')) ++i;
    const std::size_t b = i;
    while (i < text.size() && text[i] != U' ' && text[i] != U'\n') ++i;
    if (i > b) out.push_back({b, i, n < confidences.size() ? confidences[n++] : 90});
  }
  return out;
}

TEST(Ink, ConfidenceOfTheWordsOverASpan) {
  const std::vector<InkWord> w = {{0, 4, 90}, {5, 10, 60}, {11, 15, 80}};
  struct Case {
    std::size_t begin, end;
    std::optional<int> want;
  } cases[] = {
      {0, 4, 90},              // one word
      {2, 12, 60},             // the least sure of the three it touches
      {4, 5, std::nullopt},    // the space between: no word
      {20, 25, std::nullopt},  // past the words
  };
  for (const auto& c : cases) EXPECT_EQ(confidence_over(w, c.begin, c.end), c.want) << c.begin << "-" << c.end;
}

// A scanned page with a thin text layer above the OCR text: each row read by
// OCR has the confidence of its own words, a name wrapped onto a second line
// that of the words of both lines, a code read through a look-alike that of
// the misread word; a code the page's own text layer gave has none.
TEST(Ink, EveryRowOfAnOcrPageHasItsOwnWordsConfidence) {
  const std::u32string layer = U"FAXED E11.9\n";
  const std::u32string ocr =
      U"Dx E11.9 diabetes\n110 hypertension\nDiagnoses:\nChronic low back pain with\nradiation to the leg";
  const std::u32string text = layer + ocr;
  const auto ink = words_of(text, layer.size(), {95, 41, 88, 63, 90, 92, 70, 85, 99, 97, 96, 50, 94, 93, 92});
  core::FileEntry entry;
  FileScan scan(kCodes, entry);
  scan.page({text, {LocKind::kPage, 1}, true, layer.size(), ink});

  std::map<std::string, const Row*> by;
  for (const Row& r : entry.rows) by[r.code.empty() ? r.desc : r.code] = &r;
  const std::string wrapped = "Chronic low back pain with radiation to the leg";
  ASSERT_TRUE(by.count("E11.9") && by.count("I10") && by.count(wrapped)) << entry.rows.size();
  for (const Row& r : entry.rows) EXPECT_TRUE(r.ocr);
  EXPECT_EQ(by["E11.9"]->ocr_confidence, std::nullopt);  // from the text layer, first on the page
  EXPECT_FALSE(by["E11.9"]->ocr_mended);
  EXPECT_EQ(by["I10"]->ocr_confidence, 63);
  EXPECT_TRUE(by["I10"]->ocr_mended);
  EXPECT_EQ(by[wrapped]->ocr_confidence, 50);  // "radiation", on the second line
  const core::Span span = *by[wrapped]->span;
  EXPECT_EQ(text.substr(span.begin, span.end - span.begin), U"Chronic low back pain with\nradiation to the leg");
}

TEST(Ink, RowsNotReadByOcrHaveNone) {
  const std::u32string text = U"Dx E11.9 diabetes\nDiagnoses:\nChronic low back pain";
  core::FileEntry entry;
  FileScan scan(kCodes, entry);
  scan.page({text, {LocKind::kPage, 1}});
  scan.lines({.lines = {text}});
  ASSERT_FALSE(entry.rows.empty());
  for (const Row& r : entry.rows) {
    EXPECT_FALSE(r.ocr_confidence.has_value()) << r.code << r.desc;
    EXPECT_FALSE(r.ocr_mended);
  }
}

}  // namespace
}  // namespace icd::scan
