// The OCR cache and the blank-page check: entries come back as stored and
// private, damaged ones are ignored and removed, the oldest used go first
// once something was stored; a run reads a folder the same with the cache as
// without; blank pages are not read, faint ones are.
#include <gtest/gtest.h>

#include <filesystem>

#include "readers/blank_page.h"
#include "readers/ocr_cache.h"
#include "readers/ocr_page.h"
#include "run/extraction.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"
#include "support/read.h"

namespace icd::readers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

CachedPage sample_page() {
  CachedPage p;
  p.text = "Assessment 02/03/2024\nI10 hypertension";
  p.words = {{"Assessment", 10, 20, 110, 40, 0, 96.5f}, {"I10", 10, 50, 40, 70, 1, 71.25f}};
  return p;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OcrCache, EntryComesBackAsStoredAndPrivate) {
  TempDir home;
  const OcrCache cache(home / "user/ocr_cache");
  const std::string key = OcrCache::key("digest", 3, OCR_DPI, "recipe");
  EXPECT_FALSE(cache.load(key));
  cache.store(key, sample_page());
  const auto back = cache.load(key);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, sample_page().text);
  ASSERT_EQ(back->words.size(), 2u);
  EXPECT_EQ(back->words[1].text, "I10");
  EXPECT_EQ(back->words[1].x1, 40);
  EXPECT_EQ(back->words[1].line, 1);
  EXPECT_FLOAT_EQ(back->words[1].confidence, 71.25f);
  EXPECT_FALSE(back->blank);
  if (testing::kPosix) {
    EXPECT_EQ(testing::mode_of(cache.dir()), 0700);
    EXPECT_EQ(testing::mode_of(cache.dir() + "/" + key), 0600);
  }
  // Every part of the key tells pages apart.
  for (const std::string& other :
       {OcrCache::key("digest2", 3, OCR_DPI, "recipe"), OcrCache::key("digest", 4, OCR_DPI, "recipe"),
        OcrCache::key("digest", 3, 300, "recipe"), OcrCache::key("digest", 3, OCR_DPI, "r2")})
    EXPECT_FALSE(cache.load(other));
}

TEST(OcrCache, DamagedEntryIsIgnoredAndRemoved) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;
  } cases[] = {
      {"empty", [](const std::string&) { return std::string(); }},
      {"cut short", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"a letter of the text changed",
       [](const std::string& s) {
         std::string d = s;
         d[d.find("I10")] = 'J';
         return d;
       }},
      {"the header changed", [](const std::string& s) { return "x" + s.substr(1); }},
      {"not an entry at all", [](const std::string&) { return std::string("%PDF-1.4\n"); }},
  };
  for (const Case& c : cases) {
    TempDir home;
    const OcrCache cache(home / "c");
    const std::string key = OcrCache::key("d", 0, OCR_DPI, "r");
    cache.store(key, sample_page());
    const std::string path = home / ("c/" + key);
    testing::write(path, c.damage(testing::slurp(path)));
    EXPECT_FALSE(cache.load(key)) << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
  // An intact entry of another page, put in this page's place.
  TempDir home;
  const OcrCache cache(home / "c");
  const std::string mine = OcrCache::key("d", 0, OCR_DPI, "r"), other = OcrCache::key("d", 1, OCR_DPI, "r");
  cache.store(other, sample_page());
  fs::copy_file(home / ("c/" + other), home / ("c/" + mine));
  EXPECT_FALSE(cache.load(mine));
  EXPECT_TRUE(cache.load(other));
}

TEST(OcrCache, OldestUsedGoFirstAndClearingEmptiesIt) {
  TempDir home;
  const std::string dir = home / "c";
  const OcrCache big(dir);
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    keys.push_back(OcrCache::key("d", i, OCR_DPI, "r"));
    big.store(keys.back(), sample_page());
    // Stored an hour apart, the first longest ago.
    fs::last_write_time(fs::path(dir) / keys.back(), fs::file_time_type::clock::now() - std::chrono::hours(3 - i));
  }
  const auto entry_size = fs::file_size(fs::path(dir) / keys[0]);
  ASSERT_TRUE(big.load(keys[0]));  // used now: no longer the oldest
  const OcrCache small(dir, 2 * entry_size);
  small.trim_if_grown();  // it stored nothing: the folder is left as it is
  EXPECT_EQ(entries(dir).size(), 3u);
  small.store(keys[2], sample_page());
  small.trim_if_grown();
  EXPECT_TRUE(fs::exists(fs::path(dir) / keys[0]));
  EXPECT_FALSE(fs::exists(fs::path(dir) / keys[1]));
  EXPECT_TRUE(fs::exists(fs::path(dir) / keys[2]));
  // Clearing removes the entries and nothing else of the folder.
  testing::write(dir + "/notes.txt", "mine");
  EXPECT_EQ(clear_ocr_cache(dir), 2u);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(clear_ocr_cache(home / "never-made"), 0u);
}

// A 600 x 800 page image at OCR_DPI: white, or the picture's text lightened
// to `lightest` (0: black text; 200: faint grey).
GrayImage faded(const GrayImage& picture, int lightest) {
  GrayImage out = picture;
  for (auto& p : out.pixels) p = static_cast<unsigned char>(255 - (255 - p) * (255 - lightest) / 255);
  return out;
}

TEST(BlankPage, OnlyPagesWithoutMarksAreBlank) {
  const GrayImage text = testing::text_picture({"I10"}, 10, OCR_DPI);
  GrayImage white = faded(text, 255);
  GrayImage grey = white;
  for (auto& p : grey.pixels) p = 120;
  GrayImage specks = white;  // scanner dust: lone dark pixels far apart
  for (std::size_t i = 0; i < specks.pixels.size(); i += 997) specks.pixels[i] = 0;
  GrayImage inverted = text;  // light text on a dark page
  for (auto& p : inverted.pixels) p = static_cast<unsigned char>(255 - p);
  struct Case {
    const char* name;
    const GrayImage& image;
    bool ink;
  } cases[] = {
      {"white", white, false},
      {"flat grey", grey, false},
      {"specks of dust", specks, false},
      {"three black letters", text, true},
      {"three faint grey letters", faded(text, 200), true},
      {"light letters on a dark page", inverted, true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_ink(c.image), c.ink) << c.name;
}

TEST(BlankPage, BlankPagesAreCountedNotRead) {
  TempDir dir;
  testing::PdfPage scan, blank;
  scan.images.push_back({testing::text_picture({"Hypertension I10 essential"}, 14, OCR_DPI), 0, 0, 612, 792});
  blank.images.push_back({testing::flat_picture(60, 80, 250), 0, 0, 612, 792});
  testing::write_pdf(dir / "s.pdf", {scan, blank, blank});
  const core::FileEntry entry = testing::read_with(dir / "s.pdf", testing::example_codes(), true);
  EXPECT_EQ(entry.ocr.found, 3);
  EXPECT_EQ(entry.ocr.read, 1);
  EXPECT_EQ(entry.ocr.blank, 2);
  ASSERT_EQ(entry.rows.size(), 1u);
  EXPECT_EQ(entry.rows[0].code, "I10");
}

// The report of a run over `recs`, with its "When:" line masked.
std::string report_of(const TempDir& base, const std::string& recs, const std::string& cache_dir) {
  TempDir out;
  run::RunOptions opts;
  opts.base_dir = base.str();
  opts.ocr_cache_dir = cache_dir;
  testing::Observer quiet;
  opts.observer = &quiet;
  std::string r = run::run_extraction(recs, out / "r.txt", opts).report;
  const auto when = r.find("When:");
  return r.erase(when, r.find('\n', when) - when);
}

TEST(OcrCache, RunsReadTheSameWithTheCacheAsWithout) {
  TempDir base, recs, home;
  testing::write(base / "icd10_data.tsv", testing::kCodeList);
  testing::PdfPage scan, blank, typed;
  scan.images.push_back(
      {testing::text_picture({"Assessment 02/03/2024", "E11.9 Type 2 diabetes mellitus", "Hypertension I10 essential"},
                             14, OCR_DPI),
       0, 0, 612, 792});
  blank.images.push_back({testing::flat_picture(60, 80, 250), 0, 0, 612, 792});
  typed.lines = {"Seen 01/02/2024 for R51 headache"};
  testing::write_pdf(recs / "a.pdf", {scan, blank, typed});
  testing::write_pdf(recs / "b.pdf", {scan});
  testing::write(recs / "c.txt", "Diagnoses:\nGout\n");
  const std::string cache = home / "ocr_cache";

  const std::string without = report_of(base, recs.str(), "");
  EXPECT_NE(without.find("E11.9"), std::string::npos);
  EXPECT_NE(without.find("   NOTE: 1 scanned page(s) blank - no ink on them, not read by OCR."), std::string::npos);
  EXPECT_EQ(report_of(base, recs.str(), cache), without);  // filling it
  EXPECT_EQ(entries(cache).size(), 3u);                    // the scanned pages of a.pdf (two) and b.pdf
  EXPECT_EQ(report_of(base, recs.str(), cache), without);  // taken from it

  // What the run takes comes from the cache: an entry changed there (and
  // kept intact) shows in the report.
  const OcrCache kept(cache);
  for (const std::string& key : entries(cache)) {
    CachedPage page = *kept.load(key);
    if (page.blank) continue;
    page.text = "Assessment 05/05/2020\nJ45.20 Mild intermittent asthma";
    kept.store(key, page);
  }
  EXPECT_EQ(without.find("J45.20"), std::string::npos);
  EXPECT_NE(report_of(base, recs.str(), cache).find("J45.20"), std::string::npos);

  // Damaged entries are read afresh, not trusted.
  for (const std::string& key : entries(cache)) {
    std::string bytes = testing::slurp(cache + "/" + key);
    bytes[bytes.size() - 3] ^= 0x20;
    testing::write(cache + "/" + key, bytes);
  }
  EXPECT_EQ(report_of(base, recs.str(), cache), without);
}

}  // namespace
}  // namespace icd::readers
