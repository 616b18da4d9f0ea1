// The research cross-reference build: the matching of ICD-10-CM wording with
// VA's condition terms, the reviewed table, the category votes, the bridge,
// and the files built from the real sources (skipped visibly without them).
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/csv_table.h"
#include "convert/dc_build.h"
#include "convert/gem_build.h"
#include "convert/reference_files.h"
#include "convert/term_words.h"
#include "core/code_text.h"
#include "core/file_io.h"
#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "run/extraction.h"
#include "support/fixtures.h"

namespace icd::convert {
namespace {

namespace fs = std::filesystem;

TEST(Csv, QuotedFieldsHoldCommasQuotesAndLineBreaks) {
  const auto rows = parse_csv(
      "\xEF\xBB\xBF"
      "a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\"one\ntwo\"\n,,\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"x, y", "say \"hi\"", "one\ntwo"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", ""}));
}

TEST(TermKeys, WordingThatNamesTheSameConditionCompareEqual) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"Tinnitus, right ear", "tinnitus", true},
      {"Tinnitus, unspecified ear", "TINNITUS", true},
      {"Post-traumatic stress disorder, unspecified", "PTSD", true},
      {"Post-traumatic stress disorder (PTSD)", "posttraumatic stress disorder", true},
      {"Malignant neoplasm of prostate", "prostate cancer", true},
      {"abscess, brain", "brain abscess", true},
      {"Meniere's disease", "Menieres disease", true},
      {"Migraines", "migraine", true},
      {"Obstructive sleep apnea (adult) (pediatric)", "OSA", true},
      {"Unspecified temporomandibular joint disorder, unspecified side", "TMJ", true},
      // Different conditions stay apart.
      {"Pulsatile tinnitus, right ear", "tinnitus", false},
      {"Type 2 diabetes mellitus without complications", "diabetes", false},
      {"Chronic kidney disease, stage 3", "chronic kidney disease", false},
      {"Conductive hearing loss, bilateral", "hearing loss", false},
      {"Hearing loss of right ear", "hearing loss", true},
  };
  for (const auto& c : cases) {
    const auto a = term_keys(c.a), b = term_keys(c.b);
    bool met = false;
    for (const auto& k : a)
      for (const auto& l : b) met = met || k == l;
    EXPECT_EQ(met, c.same) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(unexpanded_abbreviation("ED"));
  EXPECT_TRUE(unexpanded_abbreviation("MS"));
  EXPECT_FALSE(unexpanded_abbreviation("PTSD"));  // written out
  EXPECT_FALSE(unexpanded_abbreviation("asthma"));
}

// A small world: five codes of two categories, VA's tables in their own
// layout, and a reviewed table.
struct Small {
  CodeTitles codes{{"H93", "Other disorders of ear, not elsewhere classified"},
                   {"H931", "Tinnitus"},
                   {"H9311", "Tinnitus, right ear"},
                   {"H9312", "Tinnitus, left ear"},
                   {"H932", "Other abnormal auditory perceptions"},
                   {"J45", "Asthma"},
                   {"J4520", "Mild intermittent asthma, uncomplicated"},
                   {"J4590", "Unspecified asthma, with exacerbation"},
                   {"K589", "Irritable bowel syndrome without diarrhea"},
                   {"R0683", "Snoring"},
                   {"M544", "Lumbago with sciatica"},
                   {"E785", "Hyperlipidemia, unspecified"}};
  TabularTerms tabular{{"H932", {"Other abnormal auditory perceptions", "Ringing in ears"}}};
  VaTables va = read_va_tables(
      "Main condition/term,All synonyms,Diagnostic Code(s),Diagnostic Description or DC Group,"
      "DBQ (reference only),PACT Presumptive (reference only),Term removed\n"
      "tinnitus (ringing or hissing in ears),\"tinnitus |\nringing in ears\",6260,tinnitus,"
      "DBQ AUDIO Hearing Loss and Tinnitus,no,\n"
      "sleep apnea,\"OSA |\nsnoring\",6847,sleep apnea syndromes,DBQ RESP Sleep apnea,no,\n"
      "lumbago with sciatica,,Multiple,Peripheral Nerves DC Group,DBQ NEURO Peripheral Nerves,no,\n"
      "lumbago with sciatica,,8520,paralysis of the sciatic nerve,DBQ NEURO Peripheral Nerves,no,\n"
      "irritable bowel syndrome without diarrhea,,7319,irritable bowel syndrome,DBQ GI Intestinal,no,v1.0\n"
      "asthma,,6602,bronchial asthma,DBQ RESP Respiratory Conditions,yes,\n",
      "DIAGNOSTIC_CODE,RATED_ISSUE_NAME\n6260,tinnitus\n6847,sleep apnea syndromes\n6602,bronchial asthma\n"
      "8520,paralysis of the sciatic nerve\n7319,irritable bowel syndrome\n");
};

TEST(DcBuild, UniqueWholeTermMatchesGiveHighRowsAndNothingElseDoes) {
  Small s;
  const DcBuild b = build_dc(s.codes, s.tabular, s.va, {});
  ASSERT_TRUE(b.direct.count("H9311"));
  EXPECT_EQ(b.direct.at("H9311").dc, "6260");
  EXPECT_EQ(b.direct.at("H9311").confidence, "high");
  EXPECT_EQ(b.direct.at("H9311").exam, "DBQ AUDIO Hearing Loss and Tinnitus");
  EXPECT_EQ(b.direct.at("H9311").pact, "no");
  // An inclusion term of the tabular list matches as a title does.
  EXPECT_EQ(b.direct.at("H932").dc, "6260");
  EXPECT_EQ(b.direct.at("J45").dc, "6602");
  EXPECT_FALSE(b.direct.count("J4520"));  // more words than the term
  EXPECT_FALSE(b.direct.count("R0683"));  // a symptom: never matched ("snoring" is no sleep apnea)
  EXPECT_FALSE(b.direct.count("M544"));   // a DC group and a DC meet: no row
  EXPECT_FALSE(b.direct.count("K589"));   // a term VA removed
  EXPECT_EQ(b.matched, b.direct.size());
  EXPECT_EQ(b.verified, 0u);
}

TEST(DcBuild, ReviewedRowsVerifyAndKeepOut) {
  Small s;
  const auto reviewed = parse_reviewed(
      "# comment\n"
      "J45*\t6602\tasthma\tDC 6602 bronchial asthma\n"
      "H93.1*\t6260\ttinnitus (ringing or hissing in ears)\tDC 6260 tinnitus\n"
      "H93.11\t-\t-\tkept out for the test\n"
      "E78*\t-\t-\tlipid findings\n");
  const DcBuild b = build_dc(s.codes, s.tabular, s.va, reviewed);
  EXPECT_EQ(b.direct.at("J4520").confidence, "verified");
  EXPECT_EQ(b.direct.at("J4520").pact, "yes");
  EXPECT_EQ(b.direct.at("J45").confidence, "verified");
  EXPECT_EQ(b.direct.at("H931").confidence, "verified");
  EXPECT_FALSE(b.direct.count("H9311"));
  EXPECT_FALSE(b.direct.count("E785"));
  EXPECT_EQ(b.withheld, 1u);

  // A row naming a DC its condition is not rated under, or a term VA lacks,
  // is refused with its line.
  EXPECT_THROW(build_dc(s.codes, s.tabular, s.va, parse_reviewed("J45*\t6260\tasthma\tx\n")), std::runtime_error);
  EXPECT_THROW(build_dc(s.codes, s.tabular, s.va, parse_reviewed("J45*\t6602\tno such\tx\n")), std::runtime_error);
  EXPECT_THROW(parse_reviewed("J45*\t6602\tasthma\n"), std::runtime_error);
  EXPECT_THROW(parse_reviewed("J45*\tsix\t-\tx\n"), std::runtime_error);
}

TEST(DcBuild, CategoriesVoteOverAllTheirLeaves) {
  Small s;
  // H93's leaves: H9311, H9312 (tinnitus) and H932: all three 6260 by
  // matching; J45 has a row of its own, so no rollup.
  DcBuild b = build_dc(s.codes, s.tabular, s.va, {});
  ASSERT_TRUE(b.derived.count("H93"));
  EXPECT_EQ(b.derived.at("H93").dc, "6260");
  EXPECT_EQ(b.derived.at("H93").votes, 3);
  EXPECT_EQ(b.derived.at("H93").total, 3);
  EXPECT_FALSE(b.derived.count("J45") || b.ambiguous.count("J45"));
  // One tinnitus leaf of three kept out: 2 of 3 is 67 %, still derived; two
  // kept out: 1 of 3 is below the floor.
  b = build_dc(s.codes, s.tabular, s.va, parse_reviewed("H93.11\t-\t-\tx\n"));
  EXPECT_EQ(b.derived.at("H93").votes, 2);
  b = build_dc(s.codes, s.tabular, s.va, parse_reviewed("H93.11,H93.12\t-\t-\tx\n"));
  ASSERT_TRUE(b.ambiguous.count("H93"));
  EXPECT_EQ(b.ambiguous.at("H93").votes, 1);
  EXPECT_EQ(b.ambiguous.at("H93").total, 3);
}

TEST(GemBuild, NoMapRowsGiveNothingAndCombinationsListEveryChoice) {
  const auto rows = parse_gem(
      "0010  A000    00000\n"
      "0020  A0100   10000\n"
      "0020  A0101   10000\n"
      "0020  A0100   10000\n"
      "0730  A70     10111\n"
      "0730  J17     10112\n"
      "7999  NoDx    11000\n");
  const GemBuild g = build_gem(rows);
  EXPECT_EQ(g.bridge.at("0020"), (std::vector<std::string>{"A0100", "A0101"}));
  EXPECT_EQ(g.bridge.at("0730"), (std::vector<std::string>{"A70", "J17"}));
  EXPECT_EQ(g.combinations.at("0730"), (std::vector<std::vector<std::vector<std::string>>>{{{"A70"}, {"J17"}}}));
  EXPECT_FALSE(g.bridge.count("7999"));
  EXPECT_EQ(g.no_map, (std::vector<std::string>{"7999"}));
  EXPECT_THROW(parse_gem("0010 A000 0000\n"), std::runtime_error);
}

// The files built from the real sources beside the project.
class RealSources : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = ICD_SHARED_DATA;
    src_ = {(data / "icd10_data.tsv").string(), (data / "icd10cm/icd10cm_tabular_2021.xml.gz").string(),
            (data / "va_conditions").string(), (fs::path(ICD_SOURCE_DIR) / "data/dc_verified.tsv").string(),
            (data / "icd9_gem/2018_I9gem.txt").string()};
    for (const auto& p : {src_.code_list, src_.tabular, src_.va_dir, src_.gem})
      if (!fs::exists(p)) GTEST_SKIP() << "no " << p << ": the reference sources are not beside the project";
  }
  ReferenceSources src_;
};

TEST_F(RealSources, RebuiltFilesAreByteIdenticalAndLoad) {
  testing::TempDir a, b;
  build_reference_files(src_, a.str());
  build_reference_files(src_, b.str());
  for (const char* name : {"dc_reference.json", "dc_reference.manifest.json", "icd9_gem_reference.json",
                           "icd9_gem_reference.manifest.json"})
    EXPECT_EQ(core::read_file(a / name), core::read_file(b / name)) << name;
  const auto dc = reference::load_dc_reference(a.str());
  ASSERT_TRUE(dc.handle) << dc.refusal;
  EXPECT_TRUE(reference::load_gem_reference(a.str()).handle);
  EXPECT_FALSE(dc.handle->reference_only.empty());

  // One changed byte in a shipped file costs its section.
  // 7913 -> 7914 and A000 -> A001: well-formed, a DC and a code that exist,
  // but not the bytes the manifests vouch for.
  for (const auto& [name, from] :
       {std::pair{"dc_reference.json", "\"7913\""}, {"icd9_gem_reference.json", "\"A000\""}}) {
    std::string bytes = core::read_file(b / name);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << name;
    ++bytes[at + 4];
    core::write_file(b / name, bytes);
  }
  EXPECT_FALSE(reference::load_dc_reference(b.str()).handle);
  EXPECT_FALSE(reference::load_gem_reference(b.str()).handle);
}

// VA problem lists coded in ICD-9-CM only (the CCD sample, a VA patient's
// CCD and a C32) reach ICD-10-CM targets through the bridge built from the
// GEM, and DCs where a target has one; a symptom's targets have none.
TEST_F(RealSources, VaIcd9ProblemListsBridgeToDiagnosticCodes) {
  const fs::path va = fs::path(ICD_SHARED_DATA) / "dev/va";
  const char* docs[] = {"VA_CCD_Sample_File_Version_12_4.xml", "1012638925V204624.xml", "va_c32_nwhinthree.xml"};
  for (const char* f : docs)
    if (!fs::exists(va / f)) GTEST_SKIP() << "no " << (va / f).string();
  testing::TempDir base, recs, out;
  build_reference_files(src_, base.str());
  // As installed: the code list and the ICD-9-CM titles beside the references.
  fs::copy_file(src_.code_list, base.path() / "icd10_data.tsv");
  if (fs::exists(fs::path(ICD_SHARED_DATA) / "icd9cm_codes.tsv"))
    fs::copy_file(fs::path(ICD_SHARED_DATA) / "icd9cm_codes.tsv", base.path() / "icd9cm_codes.tsv");
  for (const char* f : docs) fs::copy_file(va / f, recs.path() / f);
  run::RunOptions opts;
  opts.base_dir = base.str();
  opts.write_report = false;
  opts.no_ocr = true;
  const std::string report = run::run_extraction(recs.str(), out / "r.txt", opts).report;
  const std::string block = report.substr(report.find("\nPotential VA Diagnostic Code"));
  for (const char* line : {
           "   250.00     E11.9              7913   bridged, 1 of 1 agree (100%)   diabetes mellitus\n",
           "   250.80     E11.618 +9 more    7913   bridged, 10 of 10 agree (100%) diabetes mellitus\n",
           "   401.9      I10, I16.9         7101   bridged, 1 of 1 agree (100%)   hypertensive vascular disease\n",
           "   585.9      N18.9              7530   bridged, 1 of 1 agree (100%)   chronic renal disease\n",
           "   714.0      M06.9              5002   bridged, 1 of 1 agree (100%)   rheumatoid arthritis\n",
           "   784.0      G44.1, R51         -      no diagnostic code for the bridge target(s)\n",
       })
    EXPECT_NE(block.find(line), std::string::npos) << line << block;
}

// Commonly claimed conditions with the DC the xref engineer judged right from
// VA's DC descriptions (before looking at what the build gives), or "" for
// codes that must get none. Several are also rows of the reviewed table.
struct Judged {
  const char *code, *dc;
};
constexpr Judged kJudged[] = {
    {"H93.13", "6260"},   {"H90.3", "6100"},    {"H91.90", "6100"},  {"F43.10", "9411"},   {"F43.12", "9411"},
    {"F32.9", "9434"},    {"F33.1", "9434"},    {"F41.1", "9400"},   {"F31.9", "9432"},    {"F43.23", "9440"},
    {"S39.012A", "5237"}, {"S16.1XXA", "5237"}, {"M51.26", "5243"},  {"M47.816", "5242"},  {"M48.061", "5238"},
    {"M54.16", "8520"},   {"M54.31", "8520"},   {"M17.11", "5003"},  {"S83.241A", "5258"}, {"M72.2", "5269"},
    {"M21.41", "5276"},   {"G43.909", "8100"},  {"G43.709", "8100"}, {"G47.33", "6847"},   {"J45.909", "6602"},
    {"J44.9", "6604"},    {"J30.9", "6522"},    {"I10", "7101"},     {"I25.10", "7005"},   {"I48.91", "7010"},
    {"E11.9", "7913"},    {"E10.9", "7913"},    {"E03.9", "7903"},   {"K58.9", "7319"},    {"N52.9", "7522"},
    {"N40.0", "7527"},    {"L40.0", "7816"},    {"M79.7", "5025"},   {"G56.01", "8515"},   {"K21.9", "7206"},
    {"E78.5", ""},        {"Z79.4", ""},        {"Z79.899", ""},     {"Z96.651", ""},      {"R51.9", ""},
};

struct Score {
  int right = 0, wrong = 0, none = 0, ratable = 0;
  std::vector<std::string> wrongs;
};

template <typename Lookup>
Score score(Lookup dc_of) {
  Score s;
  for (const auto& j : kJudged) {
    const std::string got = dc_of(j.code), want = j.dc;
    s.ratable += !want.empty();
    if (got == want)
      s.right += !want.empty();
    else if (got.empty())
      ++s.none;
    else {
      ++s.wrong;
      s.wrongs.push_back(std::string(j.code) + " got " + got + ", judged " + (want.empty() ? "none" : want));
    }
  }
  return s;
}

TEST_F(RealSources, CommonlyClaimedCodesGetTheRightDcOrNone) {
  testing::TempDir dir;
  build_reference_files(src_, dir.str());
  const auto dc = reference::load_dc_reference(dir.str());
  ASSERT_TRUE(dc.handle);
  const Score built = score([&](const char* code) {
    const auto a = reference::dc_for_code(dc.handle.get(), code);
    return a.state == reference::DcState::kMapped ? a.dc : std::string();
  });
  // The matching alone, without the reviewed table.
  const DcBuild matched =
      build_dc(parse_code_list(core::read_file(src_.code_list)), parse_tabular(gunzip(core::read_file(src_.tabular))),
               read_va_tables(core::read_file(src_.va_dir + "/cc_taxonomy_master_v0.3.csv"),
                              core::read_file(src_.va_dir + "/dc_lookup_v0.5.csv")),
               {});
  const Score alone = score([&](const char* code) {
    const auto it = matched.direct.find(core::dotless(code));
    return it == matched.direct.end() ? std::string() : it->second.dc;
  });
  for (const auto& [what, s] : {std::pair{"built reference", built}, {"matching alone", alone}}) {
    std::printf(
        "%s: %d codes of commonly claimed conditions: %d right, %d wrong, %d none; %d codes that are no "
        "ratable condition\n",
        what, s.ratable, s.right, s.wrong, s.none, static_cast<int>(std::size(kJudged)) - s.ratable);
    for (const auto& w : s.wrongs) std::printf("   wrong: %s\n", w.c_str());
  }
  EXPECT_EQ(built.wrong, 0) << ::testing::PrintToString(built.wrongs);
  EXPECT_GE(built.right * 100, 85 * built.ratable);
}

}  // namespace
}  // namespace icd::convert
