/*
 * Checks that the DC, GEM and SNOMED reference loaders accept well-formed files and refuse altered
 * ones, and that lookups on the loaded data give exact answers. A test takes a sound fixture
 * document, edits it, writes it with its manifest into a temporary directory and calls a loader,
 * which returns either a handle or a refusal text. Lookups then take the raw handle pointer, and a
 * null one yields an "unavailable" answer or no note rather than a crash. The GEM and SNOMED
 * lookups also take the DC handle, because they carry their ICD-10-CM targets on to diagnostic
 * codes. The documents count their own contents, so an edit that adds or removes rows has to
 * update those counts too, or the loader refuses the file for the wrong reason.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_map.h"
#include "reference/snomed_reference.h"
#include "support/reference_fixtures.h"

namespace icd::reference {
namespace {

using testing::Json;
using testing::TempDir;

// One way to spoil a sound document. The edit is made in place on a fresh copy, and the name is
// printed when an expectation fails, since the cases share one loop.
struct Mutation {
  const char* name;
  std::function<void(Json&)> apply;
};

// The baseline for the refusal tests below: the unedited fixture must load, otherwise each refusal
// could come from the fixture and not from the edit.
TEST(DcReference, SoundFileLoads) {
  TempDir dir;
  testing::write_dc(dir.str(), testing::dc_doc());
  ASSERT_NE(load_dc_reference(dir.str()).handle, nullptr);
}

// Each case must be refused with some reason, but the loop does not check which one. An edit
// therefore has to leave everything else consistent, counts included, so that only the rule under
// test can refuse it.
TEST(DcReference, EveryRefusal) {
  const Mutation cases[] = {
      {"wrong schema", [](Json& d) { d["schema"] = "icd10-dc-reference/2"; }},
      {"blank generated", [](Json& d) { d["generated"] = " \t"; }},
      {"generated not a string", [](Json& d) { d["generated"] = 2026; }},
      {"missing metadata", [](Json& d) { d["source"].erase("sha256"); }},
      {"null metadata", [](Json& d) { d["code_list"]["rows"] = nullptr; }},
      {"empty-string metadata", [](Json& d) { d["counts"]["cdc_missing"] = ""; }},
      {"floor 50", [](Json& d) { d["policy"]["floor_percent"] = 50; }},
      {"category length 4", [](Json& d) { d["policy"]["category_length"] = 4; }},
      {"section not an object", [](Json& d) { d["derived"] = Json::array(); }},
      {"4-of-9 derived row",
       [](Json& d) {
         // 4 of 9 is 44%, under the floor a derived category has to reach.
         d["derived"]["L40"] = {"7816", 4, 9};
       }},
      {"3-of-5 ambiguous row",
       [](Json& d) {
         // The opposite error: 3 of 5 is 60%, which meets the floor, so the row may not stand as
         // ambiguous.
         d["ambiguous"]["M20"] = {"5280", 3, 5};
       }},
      {"detailed rollup key",
       [](Json& d) {
         // F43 goes out as M2041 comes in, so the number of derived rows stays right and only the
         // key's length, longer than a three-character category, is at fault.
         d["derived"].erase("F43");
         d["derived"]["M2041"] = {"9411", 12, 12};
       }},
      {"votes true",
       [](Json& d) {
         // A JSON boolean must not pass as the number 1.
         d["derived"]["L40"] = {"7816", true, 12};
       }},
      {"votes 0",
       [](Json& d) {
         d["ambiguous"]["M20"] = {"5280", 0, 5};
       }},
      {"total 2.0",
       [](Json& d) {
         // 1 of 2 is 50% and would be a proper ambiguous row, so what is refused here is a total
         // written as a floating-point number.
         d["ambiguous"]["M20"] = {"5280", 1, 2.0};
       }},
      {"votes over total",
       [](Json& d) {
         d["derived"]["L40"] = {"7816", 13, 12};
       }},
      {"direct row as a string", [](Json& d) { d["direct"]["E119"] = "7913"; }},
      {"direct row of three",
       [](Json& d) {
         d["direct"]["E119"] = {"7913", "high", "x"};
       }},
      {"confidence medium",
       [](Json& d) {
         d["direct"]["E119"] = {"7913", "medium"};
       }},
      {"unknown dc",
       [](Json& d) {
         d["direct"]["E119"] = {"9999", "high"};
       }},
      {"dotted direct key",
       [](Json& d) {
         // Swapping one key for the other keeps direct_usable at 3. Keys in the file are undotted;
         // dots are accepted only in the codes passed to lookups.
         d["direct"].erase("E119");
         d["direct"]["E11.9"] = {"7913", "high"};
       }},
      {"dc name blank", [](Json& d) { d["dc_names"]["7816"] = " "; }},
      {"dc key not digits",
       [](Json& d) {
         d["dc_names"]["78a"] = "x";
         // distinct_dcs counts the entries in dc_names, so the added name takes it from 5 to 6 and
         // leaves the non-digit key as the only fault.
         d["counts"]["distinct_dcs"] = 6;
       }},
      {"distinct_dcs counts used names", [](Json& d) { d["counts"]["distinct_dcs"] = 4; }},
      {"direct_usable off", [](Json& d) { d["counts"]["direct_usable"] = 4; }},
      {"count written 3.0", [](Json& d) { d["counts"]["direct_usable"] = 3.0; }},
      {"key in direct and derived",
       [](Json& d) {
         d["direct"]["L40"] = {"7816", "high"};
         // Raised from 3 to 4 to match the added row, which leaves the overlap between direct and
         // derived as the only fault.
         d["counts"]["direct_usable"] = 4;
       }},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so no file from an earlier case can affect the next.
    TempDir dir;
    Json doc = testing::dc_doc();
    c.apply(doc);
    testing::write_dc(dir.str(), doc);
    const auto loaded = load_dc_reference(dir.str());
    EXPECT_EQ(loaded.handle, nullptr) << c.name;
    EXPECT_FALSE(loaded.refusal.empty()) << c.name;
  }
}

// Covers the pairing of data file and manifest. Each case starts from a sound pair on disk and
// receives the exact bytes written, so it can build a manifest whose digest still matches and
// break just one other thing.
TEST(DcReference, ManifestAndBytes) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir, const std::string& bytes)> apply;
    bool loads;
  } cases[] = {
      {"no manifest",
       [](const std::string& d, const std::string&) { std::filesystem::remove(d + "/dc_reference.manifest.json"); },
       false},
      {"manifest names another file",
       [](const std::string& d, const std::string& b) {
         testing::write(d + "/dc_reference.manifest.json",
                        testing::manifest_for("other.json", b, "icd10-dc-reference/1").dump());
       },
       false},
      {"manifest without schema",
       [](const std::string& d, const std::string& b) {
         // The digest and file name are right here; for this reference the manifest has to carry
         // the schema as well. The GEM loader accepts a manifest without one.
         testing::write(d + "/dc_reference.manifest.json", testing::manifest_for("dc_reference.json", b).dump());
       },
       false},
      {"upper-case digest",
       [](const std::string& d, const std::string& b) {
         Json m = testing::manifest_for("dc_reference.json", b, "icd10-dc-reference/1");
         std::string sha = m["artifact"]["sha256"];
         // Same digest, different letter case: the comparison is exact, so only lower-case hex
         // matches.
         for (auto& ch : sha) ch = static_cast<char>(std::toupper(ch));
         m["artifact"]["sha256"] = sha;
         testing::write(d + "/dc_reference.manifest.json", m.dump());
       },
       false},
      {"file changed after the manifest",
       [](const std::string& d, const std::string& b) { testing::write(d + "/dc_reference.json", b + " "); }, false},
      {"byte-order mark",
       [](const std::string& d, const std::string& b) {
         const std::string with = "\xEF\xBB\xBF" + b;
         testing::write(d + "/dc_reference.json", with);
         // The manifest is rebuilt over the bytes including the mark, so the digest agrees and the
         // mark itself has to cause the refusal.
         testing::write(d + "/dc_reference.manifest.json",
                        testing::manifest_for("dc_reference.json", with, "icd10-dc-reference/1").dump());
       },
       false},
      {"extra keys everywhere",
       [](const std::string& d, const std::string&) {
         // Unknown keys are tolerated in both the document and the manifest, so a file may gain
         // fields without being refused.
         Json doc = testing::dc_doc();
         doc["extra"] = 1;
         const std::string bytes = testing::write_dc(d, doc);
         Json m = testing::manifest_for("dc_reference.json", bytes, "icd10-dc-reference/1");
         m["note"] = "x";
         testing::write(d + "/dc_reference.manifest.json", m.dump());
       },
       true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string bytes = testing::write_dc(dir.str(), testing::dc_doc());
    c.apply(dir.str(), bytes);
    EXPECT_EQ(load_dc_reference(dir.str()).handle != nullptr, c.loads) << c.name;
  }
}

// Pins the refusal wording and, through it, the order of the checks.
TEST(DcReference, RefusalsSayWhichCheckFailed) {
  TempDir dir;
  EXPECT_EQ(load_dc_reference(dir.str()).refusal, "it is not beside the program");
  Json doc = testing::dc_doc();
  doc["counts"]["direct_usable"] = 4;
  testing::write_dc(dir.str(), doc);
  EXPECT_EQ(load_dc_reference(dir.str()).refusal, "counts.direct_usable is not 3, the number the file holds");
  // Only the data file is replaced; the manifest from the previous write stays. An empty object
  // also lacks every section, yet the digest is what gets reported, so the digest is checked
  // before the contents.
  testing::write(dir / "dc_reference.json", "{}");
  EXPECT_EQ(load_dc_reference(dir.str()).refusal, "its SHA-256 is not the one in dc_reference.manifest.json");
}

TEST(DcReference, Lookups) {
  TempDir dir;
  Json doc = testing::dc_doc();
  // 199 of 200 is 99.5%, which rounds to 100, the even neighbour.
  doc["derived"]["K50"] = {"7816", 199, 200};
  doc["derived"]["M20"] = {"7816", 5, 8};  // in both rollups: derived answers
  // The fixture has two derived rows, and K50 and M20 make four.
  doc["counts"]["derived_categories"] = 4;
  testing::write_dc(dir.str(), doc);
  const auto ref = load_dc_reference(dir.str()).handle;
  ASSERT_NE(ref, nullptr);
  // A code is matched regardless of dots and letter case, so the three spellings of L400 agree. A
  // direct row answers first, then a derived category, then an ambiguous one. M20 at 5 of 8 is
  // 62.5%, shown as 62%. L40.50 stays unmapped although L40 has a derived row: a detailed code
  // does not fall back to its category.
  struct Case {
    std::string code;
    DcAnswer want;
  } cases[] = {
      {"L40.0", {DcState::kMapped, "7816", "Psoriasis", "direct (verified)"}},
      {"l40.0", {DcState::kMapped, "7816", "Psoriasis", "direct (verified)"}},
      {"L400", {DcState::kMapped, "7816", "Psoriasis", "direct (verified)"}},
      {"E11.9", {DcState::kMapped, "7913", "Diabetes mellitus", "direct (high)"}},
      {"L40", {DcState::kMapped, "7816", "Psoriasis", "Category match only - 92% confidence"}},
      {"F43", {DcState::kMapped, "9411", "Posttraumatic stress disorder", "Category match only"}},
      {"K50", {DcState::kMapped, "7816", "Psoriasis", "Category match only - 100% confidence"}},
      {"M20", {DcState::kMapped, "7816", "Psoriasis", "Category match only - 62% confidence"}},
      {"L40.50", {DcState::kUnmapped, "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(dc_for_code(ref.get(), c.code), c.want) << c.code;
  EXPECT_EQ(dc_for_code(nullptr, "E11.9"), (DcAnswer{DcState::kUnavailable, "", "", ""}));
  // Without the extra derived row, M20 is found only among the ambiguous rows, and the answer
  // gives no diagnostic code.
  doc = testing::dc_doc();
  testing::write_dc(dir.str(), doc);
  // The loaded result is a temporary that lives to the end of the full expression, so the raw
  // pointer is valid for this call but must not be stored.
  EXPECT_EQ(dc_for_code(load_dc_reference(dir.str()).handle.get(), "M20"),
            (DcAnswer{DcState::kAmbiguous, "", "", "No reliable category match"}));
  // Exact halves go to the even neighbour: 27 of 40 is 67.5 and gives 68, 1 of 8 is 12.5 and gives
  // 12, 3 of 8 is 37.5 and gives 38. Other values round to the nearest, as 66.67 does to 67.
  EXPECT_EQ(percent_half_even(27, 40), 68);
  EXPECT_EQ(percent_half_even(2, 3), 67);
  EXPECT_EQ(percent_half_even(1, 8), 12);
  EXPECT_EQ(percent_half_even(3, 8), 38);
}

// VA's exam form and PACT Act flag ride under a key of their own: read with
// the file, never a reason to refuse it, and used all or not at all.
TEST(DcReference, ExamNotesAreReadWholeOrNotAtAll) {
  TempDir dir;
  Json doc = testing::dc_doc();
  // The notes cover a direct code, a derived category and a code without any row. A blank pact
  // value is accepted.
  doc["reference_only"] = Json::parse(R"({"E119": {"exam": "DBQ ENDO Diabetes mellitus", "pact": "no"},
                                           "L40": {"exam": "DBQ DERM Skin Diseases", "pact": ""},
                                           "Z794": {"exam": "DBQ X", "pact": "no"}})");
  testing::write_dc(dir.str(), doc);
  auto ref = load_dc_reference(dir.str()).handle;
  ASSERT_NE(ref, nullptr);
  // Asserted, not just expected, because the next line dereferences the result.
  ASSERT_NE(exam_note(ref.get(), "E11.9"), nullptr);
  EXPECT_EQ(exam_note(ref.get(), "E11.9")->exam, "DBQ ENDO Diabetes mellitus");
  EXPECT_EQ(exam_note(ref.get(), "L40")->exam, "DBQ DERM Skin Diseases");  // a derived category
  EXPECT_EQ(exam_note(ref.get(), "Z79.4"), nullptr);                       // no row maps it
  EXPECT_EQ(exam_note(ref.get(), "I10"), nullptr);
  EXPECT_EQ(exam_note(nullptr, "E11.9"), nullptr);
  // A number for pact, a row that is an array, and a section that is not an object. Each one
  // empties the whole set of notes while the reference still loads.
  for (const char* bad : {R"({"E119": {"exam": "DBQ", "pact": 1}})", R"({"E119": ["DBQ", "no"]})", R"([])"}) {
    doc["reference_only"] = Json::parse(bad);
    testing::write_dc(dir.str(), doc);
    ref = load_dc_reference(dir.str()).handle;
    ASSERT_NE(ref, nullptr) << bad;
    EXPECT_TRUE(ref->reference_only.empty()) << bad;
  }
}

// As with the DC cases, edits that change totals adjust them, so the named rule is what refuses
// the file. The second half shows a consistent extra row being accepted.
TEST(GemReference, RefusalsAndAcceptances) {
  const Mutation refused[] = {
      {"row as a string", [](Json& d) { d["bridge"]["25000"] = "E119"; }},
      {"empty row", [](Json& d) { d["bridge"]["25000"] = Json::array(); }},
      {"target twice",
       [](Json& d) {
         d["bridge"]["25000"] = {"E119", "E119"};
         // The longer row takes multi-target rows from 2 to 3 and slots from 6 to 7. Distinct
         // targets do not change, because E119 is repeated.
         d["counts"]["multi_target_rows"] = 3;
         d["counts"]["target_slots"] = 7;
       }},
      {"dotted target", [](Json& d) { d["bridge"]["25000"] = {"E11.9"}; }},
      {"dotted key",
       [](Json& d) {
         // The renamed row keeps its target, so the totals still hold and only the key's form is
         // wrong.
         d["bridge"].erase("25000");
         d["bridge"]["250.00"] = {"E119"};
       }},
      {"lower-case key",
       [](Json& d) {
         d["bridge"].erase("V4581");
         d["bridge"]["v4581"] = {"Z951"};
       }},
      {"dispositions reordered",
       [](Json& d) {
         d["policy"]["dispositions"] = {DcState::kMapped, "ambiguous", "unmapped"};
       }},
      {"audit with a fourth key", [](Json& d) { d["dc_audit"]["counts"]["other"] = 0; }},
      {"audit sum off", [](Json& d) { d["dc_audit"]["counts"]["mapped"] = 2; }},
      {"audit value true", [](Json& d) { d["dc_audit"]["counts"]["ambiguous"] = true; }},
      {"slots off", [](Json& d) { d["counts"]["target_slots"] = 5; }},
      {"source rows off", [](Json& d) { d["source"]["rows"] = 3; }},
      {"no ledger", [](Json& d) { d.erase("ledger"); }},
      {"empty bridge", [](Json& d) { d["bridge"] = Json::object(); }},
  };
  for (const auto& c : refused) {
    TempDir dir;
    Json doc = testing::gem_doc();
    c.apply(doc);
    testing::write_gem(dir.str(), doc);
    const auto loaded = load_gem_reference(dir.str());
    EXPECT_EQ(loaded.handle, nullptr) << c.name;
    EXPECT_FALSE(loaded.refusal.empty()) << c.name;
  }
  TempDir dir;
  Json doc = testing::gem_doc();
  doc["bridge"]["E8490"] = {"W19XXXA"};
  // These three fields all state the number of bridge rows, four in the fixture and five with
  // E8490.
  doc["counts"]["bridge_rows"] = doc["counts"]["source_rows"] = doc["source"]["rows"] = 5;
  doc["counts"]["target_slots"] = 7;
  doc["counts"]["distinct_targets"] = 7;
  // The audit counts have to add up to the number of rows, so the new row must be entered under
  // one of them.
  doc["dc_audit"]["counts"]["unmapped"] = 2;
  const std::string bytes = testing::write_gem(dir.str(), doc);
  Json m = testing::manifest_for("icd9_gem_reference.json", bytes);  // no schema needed
  testing::write(dir / "icd9_gem_reference.manifest.json", m.dump());
  EXPECT_NE(load_gem_reference(dir.str()).handle, nullptr);
}

// Each target of an ICD-9 code votes for the diagnostic code it maps to, and the leader wins only
// if its share reaches the floor. The rows are built to land on both sides of it.
TEST(GemReference, BridgeVotes) {
  TempDir dir;
  Json dc = testing::dc_doc();
  dc["direct"]["E1165"] = {"7913", "high"};
  dc["direct"]["I119"] = {"7101", "high"};
  dc["direct"]["M2011"] = {"5280", "high"};
  dc["direct"]["E118"] = {"7913", "high"};
  // Three direct rows in the fixture plus the four above.
  dc["counts"]["direct_usable"] = 7;
  testing::write_dc(dir.str(), dc);
  Json gem = testing::gem_doc();
  gem["bridge"]["7071"] = {"L400", "E119"};                            // split 1 of 2
  gem["bridge"]["7072"] = {"E119", "E1165", "E118", "L400", "M2011"};  // 3 of 5 meets the floor
  // E119A has no diagnostic code, so it leaves the vote altogether: 7913 gets 2 of 4 (50%), not 2
  // of 5.
  gem["bridge"]["7073"] = {"E119", "E1165", "E119A", "L400", "I119"};
  gem["counts"]["bridge_rows"] = gem["counts"]["source_rows"] = gem["source"]["rows"] = 7;
  gem["counts"]["multi_target_rows"] = 5;
  // Six slots in the fixture, plus 2, 5 and 5 from the new rows.
  gem["counts"]["target_slots"] = 18;
  gem["counts"]["distinct_targets"] = 9;
  // All three new rows are entered as unmapped although 7072 comes out mapped. The loader holds
  // the audit to its sum and does not compare it with the bridge's verdicts.
  gem["dc_audit"]["counts"]["unmapped"] = 4;
  testing::write_gem(dir.str(), gem);
  const auto d = load_dc_reference(dir.str()).handle;
  const auto g = load_gem_reference(dir.str()).handle;
  ASSERT_TRUE(d && g);
  // Flattens an answer to state, targets, code and basis so a row can be checked in one
  // comparison. States other than mapped and ambiguous all read "unmapped", so the case without a
  // DC reference checks its basis directly.
  auto row = [&](const std::string& code) {
    const GemAnswer a = gem_bridge(g.get(), d.get(), code);
    const char* state = a.state == DcState::kMapped      ? "mapped"
                        : a.state == DcState::kAmbiguous ? "ambiguous"
                                                         : "unmapped";
    // The parentheses make a std::string first; state + "|" would add two pointers and not
    // compile.
    return state + ("|" + gem_targets_text(a.targets)) + "|" + a.dc + "|" + a.basis;
  };
  EXPECT_EQ(row("250.00"), "mapped|E11.9|7913|bridged, 1 of 1 agree (100%)");
  EXPECT_EQ(row("696.1"), "ambiguous|L40.0, E11.65||bridge split, top 7816 with 1 of 2 (50%)");
  EXPECT_EQ(row("V45.81"), "unmapped|Z95.1||no diagnostic code for the bridge target(s)");
  // An empty target list prints as "-".
  EXPECT_EQ(row("999.9"), "unmapped|-||not in the ICD-9 to ICD-10-CM GEM");
  EXPECT_EQ(row("7071"), "ambiguous|L40.0, E11.9||bridge split, top 7816 with 1 of 2 (50%)");
  EXPECT_EQ(row("7072"), "mapped|E11.9 +4 more|7913|bridged, 3 of 5 agree (60%)");
  EXPECT_EQ(row("7073"), "ambiguous|E11.9 +4 more||bridge split, top 7913 with 2 of 4 (50%)");  // E119A is silent
  EXPECT_EQ(gem_bridge(g.get(), nullptr, "250.00").basis, "bridge reference unavailable");
  EXPECT_EQ(gem_targets_text({"E11.9", "E11.65"}), "E11.9, E11.65");
  // Length, not the number of targets, decides: this list would take 20 characters and is cut to
  // the first target and a count, while the lists of 17 and 18 characters below print in full.
  EXPECT_EQ(gem_targets_text({"E11.9", "E11.65", "E11.8"}), "E11.9 +2 more");
  EXPECT_EQ(gem_targets_text({"I10", "I11.9", "I12.9"}), "I10, I11.9, I12.9");
  EXPECT_EQ(gem_targets_text({"T36.0X1A", "T36.0X2A"}), "T36.0X1A, T36.0X2A");
}

// Runs from single-field edits to whole-file damage: first the document's rules, then identifiers
// listed twice, then the compressed bytes and their digest.
TEST(SnomedReference, RefusalsAndAcceptances) {
  const Mutation refused[] = {
      {"international refset", [](Json& d) { d["policy"]["refset_id"] = "447562003"; }},
      {"excluded set not the international one", [](Json& d) { d["policy"]["excluded_refset_id"] = "1"; }},
      {"refset as a number", [](Json& d) { d["policy"]["refset_id"] = 6011000124106LL; }},
      {"active_only 1", [](Json& d) { d["policy"]["active_only"] = 1; }},
      {"row of six fields", [](Json& d) { d["map"]["44054006"][0].erase(6); }},
      {"group as a string", [](Json& d) { d["map"]["44054006"][0][0] = "1"; }},
      {"group 0", [](Json& d) { d["map"]["44054006"][0][0] = 0; }},
      {"priority true", [](Json& d) { d["map"]["44054006"][0][1] = true; }},
      {"duplicate group and priority", [](Json& d) { d["map"]["239720000"][1][0] = 1; }},
      {"dotless target", [](Json& d) { d["map"]["44054006"][0][4] = "E119"; }},
      {"lower-case target", [](Json& d) { d["map"]["44054006"][0][4] = "e11.9"; }},
      {"double placeholder",
       [](Json& d) {
         // A single trailing question mark is a valid placeholder, as the acceptance case below
         // shows; two are not. The placeholder count is set to 1 to match the edited row.
         d["map"]["44054006"][0][4] = "E11.9??";
         d["counts"]["placeholder_target_rows"] = 1;
       }},
      {"empty correlation", [](Json& d) { d["map"]["44054006"][0][5] = ""; }},
      {"empty rule", [](Json& d) { d["map"]["44054006"][0][2] = ""; }},
      {"tag with parentheses", [](Json& d) { d["types"]["44054006"] = "(disorder)"; }},
      {"tag with a leading space", [](Json& d) { d["types"]["44054006"] = " disorder"; }},
      {"tag of 121 characters", [](Json& d) { d["types"]["840539006"] = std::string(121, 'a'); }},
      {"type_counts lacks a tag", [](Json& d) { d["type_counts"].erase("procedure"); }},
      {"type_counts extra tag", [](Json& d) { d["type_counts"]["finding"] = 0; }},
      {"states receipt off", [](Json& d) { d["states"]["direct"] = 3; }},
      {"states with a fifth key", [](Json& d) { d["states"]["absent"] = 0; }},
      {"key with a letter",
       [](Json& d) {
         d["types"]["12345a"] = "";
         d["counts"]["untyped_concepts"] = 2;
       }},
      {"distinct targets off", [](Json& d) { d["counts"]["distinct_targets"] = 5; }},
  };
  for (const auto& c : refused) {
    TempDir dir;
    Json doc = testing::snomed_doc();
    c.apply(doc);
    testing::write_snomed(dir.str(), doc);
    const auto loaded = load_snomed_reference(dir.str());
    EXPECT_EQ(loaded.handle, nullptr) << c.name;
    EXPECT_FALSE(loaded.refusal.empty()) << c.name;
  }
  // One concept under two spellings of its identifier, in the map and in the
  // type index: refused, naming the second spelling.
  const std::pair<const char*, Mutation> twice[] = {
      {"map.044054006: listed twice",
       {"map",
        [](Json& d) {
          // A leading zero makes a different JSON key but the same identifier. The concept, row
          // and state counts all rise with the copy, so the repeated identifier is the only fault.
          d["map"]["044054006"] = d["map"]["44054006"];
          d["counts"]["source_concepts"] = 6;
          d["counts"]["source_rows"] = 8;
          d["states"]["direct"] = 3;
        }}},
      {"types.0840539006: listed twice",
       {"types",
        [](Json& d) {
          d["types"]["0840539006"] = "";
          d["counts"]["untyped_concepts"] = 2;
        }}},
  };
  for (const auto& [why, c] : twice) {
    TempDir dir;
    Json doc = testing::snomed_doc();
    c.apply(doc);
    testing::write_snomed(dir.str(), doc);
    EXPECT_EQ(load_snomed_reference(dir.str()).refusal, why);
  }
  {
    TempDir dir;
    Json doc = testing::snomed_doc();
    doc["map"]["44054006"][0][4] = "S06.0X9?";
    doc["counts"]["placeholder_target_rows"] = 1;
    // A placeholder target is not a complete code, so the concept moves from direct to
    // conditional. The loader compares these counts with the states it works out from the rows.
    doc["states"]["direct"] = 1;
    doc["states"]["conditional"] = 2;
    testing::write_snomed(dir.str(), doc);
    EXPECT_NE(load_snomed_reference(dir.str()).handle, nullptr) << "placeholder target";
  }
  // Digest of the decompressed text; a truncated stream; not gzip at all.
  TempDir dir;
  const std::string gz = testing::write_snomed(dir.str(), testing::snomed_doc());
  ASSERT_NE(load_snomed_reference(dir.str()).handle, nullptr);
  // The manifest must describe the compressed bytes as they lie on disk, so a digest taken over
  // the JSON text does not match.
  testing::write(dir / "snomed_icd10cm_reference.manifest.json",
                 testing::manifest_for("snomed_icd10cm_reference.json.gz", testing::snomed_doc().dump(1)).dump());
  EXPECT_EQ(load_snomed_reference(dir.str()).handle, nullptr);
  for (const std::string& bytes : {gz.substr(0, gz.size() / 2), testing::snomed_doc().dump()}) {
    testing::write(dir / "snomed_icd10cm_reference.json.gz", bytes);
    // The manifest is rebuilt for each damaged file, so the digest matches and cannot be what
    // refuses it.
    testing::write(dir / "snomed_icd10cm_reference.manifest.json",
                   testing::manifest_for("snomed_icd10cm_reference.json.gz", bytes).dump());
    EXPECT_EQ(load_snomed_reference(dir.str()).handle, nullptr);
  }
  // A bomb whose manifest does not vouch for it is refused before anything is
  // inflated.
  testing::write(dir / "snomed_icd10cm_reference.json.gz", testing::gzip(std::string(64 << 20, ' ')));
  // The clock starts after the archive is built, so the two-second limit covers only the load.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(load_snomed_reference(dir.str()).refusal,
            "its SHA-256 is not the one in snomed_icd10cm_reference.manifest.json");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // A gzip bomb is cut off, not expanded.
  std::string out;
  // Five MiB of text against a limit of one MiB: the call reports failure once the output would
  // pass the limit.
  EXPECT_FALSE(gunzip(testing::gzip(std::string(5 << 20, 'a')), out, 1 << 20));
}

// Follows a concept through its type, its map state and the diagnostic codes its targets reach,
// then tests the text helpers on their own.
TEST(SnomedMap, TypesStatesAndCrossing) {
  TempDir dir;
  testing::write_dc(dir.str(), testing::dc_doc());
  testing::write_snomed(dir.str(), testing::snomed_doc());
  const auto s = load_snomed_reference(dir.str()).handle;
  const auto d = load_dc_reference(dir.str()).handle;
  ASSERT_TRUE(s && d);
  // Spaces around an identifier are ignored.
  EXPECT_EQ(snomed_type(s.get(), " 44054006 "), "disorder");
  EXPECT_TRUE(snomed_is_diagnosis(s.get(), "44054006"));
  EXPECT_FALSE(snomed_is_diagnosis(s.get(), "80146002"));
  EXPECT_EQ(snomed_type_name(s.get(), "44054006"), "diagnosis");
  EXPECT_EQ(snomed_type_name(s.get(), "80146002"), "procedure");
  // A concept with an empty tag gets the same wording as a reference that did not load.
  EXPECT_EQ(snomed_type_name(s.get(), "840539006"), SNOMED_TYPE_UNAVAILABLE);
  EXPECT_EQ(snomed_type_name(nullptr, "44054006"), SNOMED_TYPE_UNAVAILABLE);
  EXPECT_EQ(snomed_row_tag(s.get(), "44054006"), "SNOMED CT disorder");
  EXPECT_EQ(snomed_row_tag(s.get(), "4405400x"), "SNOMED CT");

  auto direct = snomed_map(s.get(), d.get(), "44054006");
  EXPECT_EQ(direct.state, SnomedState::kDirect);
  ASSERT_EQ(direct.findings.size(), 1u);
  EXPECT_EQ(direct.findings[0].dc, "7913");
  auto multi = snomed_map(s.get(), d.get(), "239720000");
  EXPECT_EQ(multi.state, SnomedState::kMultiGroup);
  ASSERT_EQ(multi.findings.size(), 2u);
  EXPECT_EQ(multi.findings[0].dc, "7816");
  // Each group is carried to a diagnostic code separately, so one finding can be mapped while its
  // neighbour is not.
  EXPECT_EQ(multi.findings[1].dc_state, DcState::kUnmapped);
  auto cond = snomed_map(s.get(), d.get(), "91302008");
  EXPECT_EQ(cond.state, SnomedState::kConditional);
  ASSERT_EQ(cond.findings.size(), 2u);
  EXPECT_EQ(cond.findings[0].condition, "IF AGE AT ONSET OF CLINICAL FINDING BEFORE 29.0 DAYS");
  EXPECT_EQ(cond.findings[1].condition, "otherwise");
  // A conditional target is not looked up in the DC reference, since the rule deciding whether it
  // applies is still open. The state is therefore absent, which differs from unmapped.
  EXPECT_FALSE(cond.findings[0].dc_state.has_value());
  EXPECT_EQ(cond.flags, std::vector<std::string>{"EPISODE OF CARE INFORMATION NEEDED"});
  EXPECT_EQ(snomed_map(s.get(), d.get(), "80146002").state, SnomedState::kNoClassification);
  EXPECT_EQ(snomed_map(s.get(), d.get(), "123456789").state, SnomedState::kAbsent);
  EXPECT_EQ(snomed_map(nullptr, d.get(), "44054006").state, SnomedState::kUnavailable);
  // Without the DC reference the concept still maps to its target, and only the last step is
  // marked unavailable.
  EXPECT_EQ(snomed_map(s.get(), nullptr, "44054006").findings[0].dc_state, DcState::kUnavailable);

  EXPECT_EQ(semantic_tag("Myocardial infarction (disorder)"), "disorder");
  // Nested parentheses give no tag, and neither does an unclosed one.
  EXPECT_EQ(semantic_tag("Osteotomy of bone (& for deformity (& variant))"), "");
  EXPECT_EQ(semantic_tag("Pain (finding"), "");
  // Whatever stands in the closing parentheses is returned, whether or not it is a known tag, and
  // trailing spaces are ignored.
  EXPECT_EQ(semantic_tag("Talipes planus (flat foot NOS)  "), "flat foot NOS");
  // Advice is split at the bars and trimmed. The IF clause becomes the rule and the rest become
  // flags; blank pieces are dropped and repeats are kept.
  auto parts = snomed_advice_parts(" IF X CHOOSE A | B |  | B ");
  EXPECT_EQ(parts.rule, "IF X CHOOSE A");
  EXPECT_EQ(parts.flags, (std::vector<std::string>{"B", "B"}));
  EXPECT_TRUE(snomed_advice_parts("MAP OF SOURCE CONCEPT IS CONTEXT DEPENDENT").rule.empty());
  // An unconditional rule gives an empty condition, so there is nothing to show beside the target.
  EXPECT_EQ(snomed_condition("TRUE", "ALWAYS E11.9"), "");

  // Two groups with the rule TRUE, the second without a target. The missing target makes the
  // concept conditional instead of multi-group, even though no rule depends on the patient.
  std::vector<SnomedRow> rows(2);
  rows[0] = {1, 1, "TRUE", "", "R07.9", "1", "1"};
  rows[1] = {2, 1, "TRUE", "", "", "1", "1"};
  EXPECT_EQ(snomed_state(rows), SnomedState::kConditional);
}

}  // namespace
}  // namespace icd::reference
