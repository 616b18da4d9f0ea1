/*
 * Checks how clinical XML documents are read into rows, from the coded elements and, in the wider
 * reading, from the narrative beside them. Most tests build a document from string fragments,
 * write it to a temporary directory and pass it to run::read_file, which fills a FileEntry with
 * rows and notes. The rows are then compared as strings of location, code, wording, date and
 * system. The settings in ReadContext choose between listing diagnoses only, listing every coded
 * element and reading narrative as well. Other tests cover malformed input, limits on expansion
 * and real example documents, which are skipped when the shared data is absent.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/errors.h"
#include "readers/cda_narrative.h"
#include "run/read_file.h"
#include "support/fixtures.h"
#include "support/read.h"

namespace icd::readers {
namespace {

using core::Row;
using core::System;
using testing::TempDir;

// I10 is listed without wording, so its entries keep the document's.
const core::CodeList kCodes = {{"E119", "Type 2 diabetes mellitus without complications"}, {"I10", ""}};

// The entry is filled through a reference and returned whole, so tests that look at the notes call
// this one rather than read, which passes on the rows alone.
core::FileEntry read_entry(const std::string& path, const core::CodeList& codes = {}, bool all_coded = false) {
  core::FileEntry entry;
  entry.path = path;
  ReadContext ctx;
  ctx.all_coded = all_coded;
  run::read_file(path, codes, ctx, entry);
  return entry;
}

std::vector<Row> read(const std::string& path, const core::CodeList& codes = {}, bool all_coded = false) {
  const core::FileEntry entry = read_entry(path, codes, all_coded);
  // Tests that go through this helper get the grain checked on the way, without having to ask for
  // it.
  EXPECT_EQ(entry.grain, core::Grain::kFile);
  return entry.rows;
}

// Empty fields keep their bars, so a name without code, date or system reads "entry 1||Diabetes,
// other||".
std::vector<std::string> labels_of(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(report::location_label(r.loc) + "|" + r.code + "|" + r.desc + "|" + r.date + "|" +
                  report::system_label(r.sys));
  return out;
}

// The default here is to list every coded element, the opposite of read and read_entry. Tests of
// the diagnoses-only reading must pass false.
std::vector<std::string> rows_of(const std::string& xml, bool all_coded = true) {
  TempDir dir;
  testing::write(dir / "d.xml", xml);
  return labels_of(read(dir / "d.xml", kCodes, all_coded));
}

// With ns false the default namespace is left out, to test files that lack it. The xsi prefix is
// declared either way, because some bodies use xsi:type and would otherwise hold an undeclared
// prefix.
std::string doc(const std::string& body, bool ns = true) {
  return std::string("<?xml version=\"1.0\"?><ClinicalDocument") + (ns ? " xmlns=\"urn:hl7-org:v3\"" : "") +
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + body + "</ClinicalDocument>";
}

// Each constant is a whole attribute, quotes included, ready to be set inside a tag. Cases about a
// system known only by its name write the attribute out themselves.
const std::string kIcd10 = "codeSystem=\"2.16.840.1.113883.6.90\"";
const std::string kSnomed = "codeSystem=\"2.16.840.1.113883.6.96\"";
const std::string kIcd9 = "codeSystem=\"2.16.840.1.113883.6.103\"";
const std::string kLoinc = "codeSystem=\"2.16.840.1.113883.6.1\"";

// The rules every coded element goes by; with --all-coded each one is listed.
TEST(CdaReader, Rules) {
  // A coded element can use up a number without giving a row. Z99.9 has no wording from any side,
  // so it is left out, yet I10 after it is "entry 2"; the laboratory code and the negated
  // observation count in the same way. This keeps an entry's number tied to its place in the
  // document, not to what is listed.
  struct Case {
    // The list's own wording goes first: E11.9 is described in full although the document says
    // "Diabetes". I10 has a blank wording in the list, so the document's " HTN " is used, with its
    // outer blanks removed.
    std::string name, body;
    // How the system is given decides what happens to a code the list lacks. Under the ICD-10-CM
    // identifier, E11.99X loses its code but keeps its words as a name. Where the system is known
    // only by its name, E11.999 gives no row at all, while E11.9 is accepted because the list has
    // it.
    std::vector<std::string> want;
  } cases[] = {
      {"official description wins",
       "<code code=\"E11.9\" " + kIcd10 + " displayName=\"Diabetes\"/>",
       {"entry 1|E11.9|Type 2 diabetes mellitus without complications||ICD-10-CM"}},
      {"display name when the list gives no wording",
       "<value code=\"I10\" " + kIcd10 + " displayName=\" HTN \"/>",
       {"entry 1|I10|HTN||ICD-10-CM"}},
      {"a code the official list lacks is no ICD-10-CM code: its words are a name",
       "<value code=\"E11.99X\" " + kIcd10 + " displayName=\"Diabetes, other\"/>",
       {"entry 1||Diabetes, other||"}},
      {"procedure codes are no findings, whatever system they are filed under",
       "<code code=\"0BJ08ZZ\" " + kIcd10 + " displayName=\"Bronchoscopy\"/><code code=\"33.23\" " + kIcd9 +
           " displayName=\"Bronchoscopy\"/><code code=\"99214\" " + kIcd10 + " displayName=\"Visit\"/>",
       {}},
      {"a system named, not identified, when its codes check out",
       "<value code=\"E11.9\" codeSystem=\"ICD-10\" displayName=\"DM2\"/>"
       "<value code=\"E11.999\" codeSystem=\"1.2.3.4\" codeSystemName=\"ICD-10-CM\" displayName=\"Odd\"/>"
       "<value code=\"E11.9\" codeSystem=\"ICD-10-PCS\" displayName=\"Not this\"/>",
       {"entry 1|E11.9|Type 2 diabetes mellitus without complications||ICD-10-CM"}},
      {"no wording at all: no row, but numbered",
       "<code code=\"Z99.9\" " + kIcd10 + "/><code code=\"I10\" " + kIcd10 + " displayName=\"HTN\"/>",
       {"entry 2|I10|HTN||ICD-10-CM"}},
      {"status word", "<value code=\"55561003\" " + kSnomed + " displayName=\"Active.\"/>", {}},
      {"value and its translation",
       "<value code=\"38341003\" " + kSnomed + " displayName=\"Hypertension\"><translation code=\"401.9\" " + kIcd9 +
           " displayName=\"Hypertension NOS\"/></value>",
       {"entry 1|38341003|Hypertension||SNOMED CT", "entry 2|401.9|Hypertension NOS||ICD-9-CM"}},
      {"date from low",
       "<observation><effectiveTime><low value=\"20240105\"/></effectiveTime>"
       "<value code=\"I10\" " +
           kIcd10 + " displayName=\"HTN\"/></observation>",
       {"entry 1|I10|HTN|2024-01-05|ICD-10-CM"}},
      {"nearest effective time wins",
       "<effectiveTime value=\"19990101\"/><section><act><effectiveTime value=\"20250714091500-0400\"/>"
       "<entryRelationship><observation><value code=\"I10\" " +
           kIcd10 +
           " displayName=\"HTN\"/></observation>"
           "</entryRelationship></act></section>",
       {"entry 1|I10|HTN|2025-07-14|ICD-10-CM"}},
      {"year and month stay as written",
       "<observation><effectiveTime value=\"202507\"/><value code=\"I10\" " + kIcd10 +
           " displayName=\"HTN\"/></observation>",
       {"entry 1|I10|HTN|202507|ICD-10-CM"}},
      {"a laboratory code takes a number",
       "<code code=\"4548-4\" " + kLoinc + " displayName=\"HbA1c\"/><value code=\"E11.9\" " + kIcd10 + "/>",
       {"entry 2|E11.9|Type 2 diabetes mellitus without complications||ICD-10-CM"}},
      {"missing code system or code",
       "<code code=\"E11.9\"/><code " + kIcd10 + "/><code code=\"\" " + kIcd10 + "/>",
       {}},
      {"other element names", "<item code=\"E11.9\" " + kIcd10 + " displayName=\"D\"/>", {}},
      {"negated statements are not findings",
       "<observation negationInd=\"true\"><value code=\"419199007\" " + kSnomed +
           " displayName=\"Allergy to substance (disorder)\"/></observation>"
           "<procedure negationInd=\"false\"><code code=\"I10\" " +
           kIcd10 + " displayName=\"HTN\"/></procedure>",
       {"entry 2|I10|HTN||ICD-10-CM"}},
  };
  // Dates come from the closest enclosing element that has an effective time: the act's 2025-07-14
  // wins over the document's 1999-01-01. The observation around the value has no time of its own,
  // so the search goes on outwards.
  for (const auto& c : cases) {
    EXPECT_EQ(rows_of(doc(c.body)), c.want) << c.name;
    // The same body without the default namespace must give the same rows, so elements may not be
    // matched by namespace alone.
    EXPECT_EQ(rows_of(doc(c.body, false)), c.want) << c.name << " (no namespace)";
  }
}

TEST(CdaReader, HostileAndBrokenFiles) {
  // The file is written before the documents that point to it, so a parser that did follow the
  // reference would find real content. Without it, the checks for "TOP-SECRET" could pass merely
  // because there was nothing to load.
  TempDir dir;
  testing::write(dir / "secret.txt", "TOP-SECRET-CONTENT");
  // The entity is used in an attribute and in the text, since a parser may treat the two
  // differently. The slash binds tighter than the plus, so the path is complete before it is
  // joined to the rest.
  const std::string xxe =
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + dir / "secret.txt" +
      "\">]><d><code code=\"I10\" codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"&x;\"/>&x;</d>";
  // When a document names an external DTD, a parser that does not load it may pass over an
  // undeclared entity without an error, since the DTD could have declared it. The case asks for an
  // error all the same.
  const std::string ext_dtd =
      "<?xml version=\"1.0\"?><!DOCTYPE d SYSTEM \"file://" + dir / "secret.txt" + "\"><d>&undeclared;</d>";
  // The first entity has 20 characters and each of the 12 after it stands for ten of the one
  // before, so the attribute would expand to 20 times 10^12 characters from a file of a few
  // kilobytes.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY a0 \"laughlaughlaughlaugh\">";
  for (int i = 1; i <= 12; ++i) bomb += "<!ENTITY a" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
  for (int i = 1; i <= 12; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
    // This must be spelled exactly as in the loop above. If it were not found, the position would
    // be npos and replace would throw.
    const std::string from = "<!ENTITY a" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
    bomb.replace(bomb.find(from), from.size(), "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">");
  }
  bomb += "]><b><code code=\"I10\" codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"&a12;\"/></b>";
  struct Case {
    std::string name, content;
  } cases[] = {
      {"external entity", xxe},
      {"undeclared entity with an external DTD", ext_dtd},
      {"undeclared entity", "<d>&nope;</d>"},
      {"entity expansion bomb", bomb},
      {"truncated", "<ClinicalDocument><code code=\"I10\""},
      {"not XML", "plain words\x01\x02, not XML"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    testing::write(dir / "x.xml", c.content);
    // The entry is declared outside the try block so that its rows and grain can still be examined
    // after the exception.
    core::FileEntry entry;
    readers::ReadContext ctx;
    const auto t0 = std::chrono::steady_clock::now();
    try {
      run::read_file(dir / "x.xml", {}, ctx, entry);
      // Control gets here only when read_file returns normally, which for these inputs is the
      // failure. An exception of another type is not caught below and fails the test as well.
      ADD_FAILURE() << c.name << ": read without complaint";
    } catch (const core::ReadError& e) {
      // The message is searched too, because parser errors can quote the text they stopped at.
      EXPECT_EQ(std::string(e.what()).find("TOP-SECRET"), std::string::npos) << c.name;
      EXPECT_EQ(std::string(e.what()).rfind("not well-formed XML: ", 0), 0u) << c.name << ": " << e.what();
    }
    // The time limit is there mainly for the expansion case, where a reader that did all the work
    // would run far past five seconds or out of memory.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.name;
    for (const auto& r : entry.rows) EXPECT_EQ(r.desc.find("TOP-SECRET"), std::string::npos);
    // The grain must be set even though the read failed, so it cannot depend on a finished parse.
    EXPECT_EQ(entry.grain, core::Grain::kFile) << c.name;
  }
  // An internal entity the document declares is expanded.
  testing::write(dir / "ok.xml",
                 "<!DOCTYPE d [<!ENTITY h \"Hyper\">]><d><code code=\"I10\" "
                 "codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"&h;tension\"/></d>");
  const std::vector<Row> rows = read(dir / "ok.xml");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].desc, "Hypertension");
}

// Text with & and < escaped, as a document's body holds another document.
std::string xml_escaped(const std::string& s) {
  std::string out;
  // Each character is replaced on its own, so the ampersand of a new "&lt;" is not escaped again
  // in the same pass. A second call does escape it, to "&amp;lt;", which is what a document two
  // levels deep needs: each parse removes one layer.
  for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// Entities that expand to `count` times 10^`power` blanks: their
// declarations, and the references.
std::pair<std::string, std::string> padding(int power, int count) {
  // p0 is ten blanks and each later entity is ten of the one before, so p3 is 10,000 blanks and
  // ten references to it make 100,000.
  std::string decl = "<!ENTITY p0 \"          \">";
  for (int i = 1; i <= power; ++i) {
    decl += "<!ENTITY p" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) decl += "&p" + std::to_string(i - 1) + ";";
    decl += "\">";
  }
  std::string refs;
  for (int k = 0; k < count; ++k) refs += "&p" + std::to_string(power) + ";";
  return {decl, refs};
}

// A document whose body is clinical XML holding `inner` after padding of
// `count` x 10^(`power` + 1) blanks, each level inside the parser's own
// limits (8 MB, then a hundred times the document's size).
std::string embedding(const std::string& inner, int power, int count, const std::string& before = "") {
  const auto [decl, refs] = padding(power, count);
  // The blanks go just before the first component, between elements, where they add size but no
  // content. The inner document must contain "<component>": without it the position is npos, and
  // the second substr throws.
  const std::size_t at = inner.find("<component>");
  return "<?xml version=\"1.0\"?><!DOCTYPE ClinicalDocument [" + decl +
         "]><ClinicalDocument xmlns=\"urn:hl7-org:v3\">" + before +
         "<component><nonXMLBody><text mediaType=\"text/xml\">" + xml_escaped(inner.substr(0, at)) + refs +
         xml_escaped(inner.substr(at)) + "</text></nonXMLBody></component></ClinicalDocument>";
}

// Documents inside documents draw on one budget for the file: nesting
// cannot multiply what the parser allows each (a 2 KB file asked for
// gigabytes). The file ends with a note and keeps what came before.
TEST(CdaReader, NestedDocumentsShareTheFilesBudget) {
  // The entry carries an ICD-10-CM code, which the default reading lists, so finding it again
  // shows how far the reader got.
  const std::string coded =
      "<component><section><title>Problem list</title><entry><observation><value code=\"E11.9\" " + kIcd10 +
      " displayName=\"Diabetes\"/></observation></entry></section></component>";
  const std::string innermost = "<ClinicalDocument xmlns=\"urn:hl7-org:v3\">" + coded + "</ClinicalDocument>";
  // Four references to p7, each 10^8 blanks, make the 400 million. The text is written as
  // references, so the string built here stays small.
  const std::string middle = embedding(innermost, 7, 4);     // 400 MB of blanks
  // The coded section is passed as what comes before the embedded body, so the outer document has
  // a row of its own ahead of the costly part. The five references to p5 give 5 times 10^6 blanks.
  const std::string outer = embedding(middle, 5, 5, coded);  // 5 MB
  TempDir dir;
  testing::write(dir / "nested.xml", outer);
  const auto t0 = std::chrono::steady_clock::now();
  const core::FileEntry e = read_entry(dir / "nested.xml", kCodes);
  // The limit is wider than for the malformed files because some expansion is allowed here before
  // the reading stops.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0].kind, core::NoteKind::kExpansionCut);
  EXPECT_EQ(e.notes[0].count, 64u);
  ASSERT_FALSE(e.rows.empty());  // the outer document's own entry
  EXPECT_EQ(e.rows[0].code, "E11.9");
  // One level, within the budget, is read whole.
  testing::write(dir / "one.xml", embedding(innermost, 3, 10));
  // The padding is 100,000 blanks and nothing stands before the embedded body, so the single row
  // can only come from the inner document.
  const core::FileEntry one = read_entry(dir / "one.xml", kCodes);
  EXPECT_TRUE(one.notes.empty());
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.rows[0].code, "E11.9");
}

// A problem observation, as C-CDA writes one.
std::string problem(const std::string& value, const std::string& extra = "") {
  // The problem type is a coded element and takes a number ahead of the value. Whatever is passed
  // as extra also stands before the value and shifts its number by the coded elements it holds.
  return "<observation classCode=\"OBS\" moodCode=\"EVN\"><templateId root=\"2.16.840.1.113883.10.20.22.4.4\"/>"
         "<code code=\"55607006\" " +
         kSnomed + " displayName=\"Problem\"/>" + extra + value + "</observation>";
}
std::string section(const std::string& loinc, const std::string& entries, const std::string& narrative = "") {
  // The section's own code is numbered first. Around a problem observation that gives 1 for the
  // section, 2 for the problem type and 3 for the value, which is why so many cases expect "entry
  // 3".
  return "<component><section><code code=\"" + loinc + "\" " + kLoinc + "/>" + narrative + "<entry>" + entries +
         "</entry></section></component>";
}

TEST(CdaReader, DiagnosesOnlyByDefault) {
  const std::string asthma = "<value xsi:type=\"CD\" code=\"195967001\" " + kSnomed + " displayName=\"Asthma\"/>";
  // A SNOMED CT value is listed when it stands in a problem observation or in a section of
  // diagnoses, and dropped when it states an absence or belongs to a plan. ICD codes need no such
  // place: E11.9 and 250.00 are listed even from the vital signs section.
  struct Case {
    std::string name, body;
    std::vector<std::string> want;
    // This is the number of coded elements the reader noted as passed over. Laboratory codes are
    // not among them: in the status case the problem type and "Active" make 2, although the
    // section's code and the status code give no row either.
    std::size_t passed_over;
  } cases[] = {
      {"a problem observation's value, not its problem type",
       section("11450-4", problem(asthma)),
       {"entry 3|195967001|Asthma||SNOMED CT"},
       1},
      {"its status is no diagnosis",
       section("11450-4", problem(asthma,
                                  "<entryRelationship><observation><templateId "
                                  "root=\"2.16.840.1.113883.10.20.22.4.6\"/><code code=\"33999-4\" " +
                                      kLoinc + "/><value code=\"55561003\" " + kSnomed +
                                      " displayName=\"Active\"/></observation></entryRelationship>")),
       {"entry 5|195967001|Asthma||SNOMED CT"},
       2},
      {"allergy reactions, vital signs and social history are not",
       section("48765-2", problem("<value code=\"247472004\" " + kSnomed + " displayName=\"Hives\"/>")) +
           section("8716-3",
                   "<organizer><code code=\"46680005\" " + kSnomed + " displayName=\"Vital signs\"/></organizer>") +
           section("29762-2", "<observation><code code=\"229819007\" " + kSnomed +
                                  " displayName=\"Tobacco use\"/><value code=\"8517006\" " + kSnomed +
                                  " displayName=\"Ex-smoker\"/></observation>"),
       {},
       5},
      {"a value that states an absence is not",
       section("11450-4", problem("<value code=\"66557003\" " + kSnomed + " displayName=\"No impairment\"/>")),
       {},
       2},
      {"a planned observation is not",
       section("11450-4", "<observation moodCode=\"INT\">" + asthma + "</observation>"),
       {},
       1},
      {"a value in a diagnosis section without a template",
       section("11535-2", "<observation><code code=\"29308-4\" " + kLoinc + "/>" + asthma + "</observation>"),
       {"entry 3|195967001|Asthma||SNOMED CT"},
       0},
      {"an encounter diagnosis",
       section("46240-8",
               "<encounter><code code=\"99213\" codeSystem=\"2.16.840.1.113883.6.12\" displayName=\"Visit\"/>"
               "<entryRelationship><act><templateId root=\"2.16.840.1.113883.10.20.22.4.80\"/>"
               "<entryRelationship>" +
                   problem(asthma) + "</entryRelationship></act></entryRelationship></encounter>"),
       {"entry 4|195967001|Asthma||SNOMED CT"},
       1},
      {"ICD codes are diagnoses wherever they stand",
       section("8716-3",
               "<code code=\"E11.9\" " + kIcd10 + "/><code code=\"250.00\" " + kIcd9 + " displayName=\"DM\"/>"),
       {"entry 2|E11.9|Type 2 diabetes mellitus without complications||ICD-10-CM", "entry 3|250.00|DM||ICD-9-CM"},
       0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::write(dir / "d.xml", doc(c.body));
    const core::FileEntry entry = read_entry(dir / "d.xml", kCodes);
    EXPECT_EQ(labels_of(entry.rows), c.want) << c.name;
    // Starting from 0 lets a file without such a note match the cases that expect none passed
    // over.
    std::size_t passed = 0;
    for (const auto& n : entry.notes)
      if (n.kind == core::NoteKind::kPassedOver) passed = n.count;
    EXPECT_EQ(passed, c.passed_over) << c.name;
  }
}

TEST(CdaReader, NamesFromOriginalTextAndNarrative) {
  // The two targets carry their ID on different elements, one on the content and one on the cell
  // around it. The second also has extra blanks and a nested element, so its text must be gathered
  // and tidied into "Chronic pain syndrome".
  const std::string narrative =
      "<text><table><tr><td><content ID=\"p1\">Hypersomnia (ICD-9-CM 780.54)</content></td></tr>"
      "<tr><td ID=\"p2\"><content>Chronic   pain</content> syndrome</td></tr></table></text>";
  // A name may come from the element itself, from text it points to, or from the element it
  // translates: 401.9 has no wording and takes "Hypertension" from its parent. The code restated
  // in brackets after "Hypersomnia" is removed. Where a reference leads nowhere and nothing else
  // gives a name, the entry is dropped.
  struct Case {
    std::string name, entries;
    std::vector<std::string> want;
  } cases[] = {
      {"a VA problem: its observation's text points into the narrative",
       problem("<value xsi:type=\"CD\"><translation code=\"780.54\" " + kIcd9 + "/></value>",
               "<text><reference value=\"#p1\"/></text><effectiveTime><low value=\"20120118\"/></effectiveTime>"),
       {"entry 3|780.54|Hypersomnia|2012-01-18|ICD-9-CM"}},
      {"original text, with nested narrative",
       problem("<value code=\"82423001\" " + kSnomed +
               "><originalText><reference value=\"#p2\"/></originalText></value>"),
       {"entry 3|82423001|Chronic pain syndrome||SNOMED CT"}},
      {"original text of its own",
       problem("<value code=\"195967001\" " + kSnomed + "><originalText>  Asthma,\n mild </originalText></value>"),
       {"entry 3|195967001|Asthma, mild||SNOMED CT"}},
      {"a translation takes the name of what it translates",
       problem("<value code=\"38341003\" " + kSnomed + " displayName=\"Hypertension\"><translation code=\"401.9\" " +
               kIcd9 + "/></value>"),
       {"entry 3|38341003|Hypertension||SNOMED CT", "entry 4|401.9|Hypertension||ICD-9-CM"}},
      {"a reference to nothing and no text: dropped",
       problem("<value code=\"786.2\" " + kIcd9 + "/>", "<text><reference value=\"#missing\"/></text>"),
       {}},
  };
  // The narrative is the same for every case and stands before the entries, as in a real section.
  // Passing false selects the default reading, so the problem type is not listed along with the
  // value.
  for (const auto& c : cases)
    EXPECT_EQ(rows_of(doc(section("11450-4", c.entries, narrative)), false), c.want) << c.name;
}

TEST(CdaReader, PlaceholderDatesAreNoDates) {
  const std::string value = "<value code=\"I10\" " + kIcd10 + " displayName=\"HTN\"/>";
  struct Case {
    // Times in the years 1, 1850 and 1899 are passed over, and the date comes from the enclosing
    // act instead. The first day of 1900 is kept, which marks the edge of what is accepted.
    std::string time;
    std::string want;
  } cases[] = {{"00010101", "2020-02-03"},
               {"18991230", "2020-02-03"},
               {"18500101", "2020-02-03"},
               {"19000101", "1900-01-01"},
               {"20240105", "2024-01-05"}};
  for (const auto& c : cases) {
    const std::string body = "<act><effectiveTime value=\"20200203\"/><observation><effectiveTime value=\"" + c.time +
                             "\"/>" + value + "</observation></act>";
    EXPECT_EQ(rows_of(doc(body)), std::vector<std::string>{"entry 1|I10|HTN|" + c.want + "|ICD-10-CM"}) << c.time;
  }
  // Here no outer element has a time to fall back on, so the date stays empty and the row is still
  // listed.
  EXPECT_EQ(
      rows_of(doc("<observation><effectiveTime><low value=\"00010101\"/></effectiveTime>" + value + "</observation>")),
      std::vector<std::string>{"entry 1|I10|HTN||ICD-10-CM"});
}

TEST(CdaReader, PublicExamples) {
  const std::string base = std::string(ICD_SHARED_DATA) + "/cda/";
  // The location of the shared data is fixed at build time, and a checkout without the examples
  // skips the test rather than failing it.
  if (!std::filesystem::exists(base + "emerge_patient_0.xml")) GTEST_SKIP() << "shared CDA examples absent";
  // Its negated statements (no known drug allergy, no implanted device, no
  // vaccine) give no row; every other coded entry keeps its number. By
  // default only its two problems are listed: not the service event, the
  // problem types, a laterality or the smoking status.
  auto labels = [&](bool all_coded) {
    // The code list passed here is empty, so these checks do not need the full list that the
    // second half loads.
    std::vector<std::string> out;
    for (const Row& r : read(base + "hl7_problems_in_empty_ccda.xml", {}, all_coded))
      out.push_back(report::location_label(r.loc) + " " + r.code);
    return out;
  };
  // Entries 23 and 28 have the same numbers in both readings: the choice of reading filters the
  // rows but does not renumber them.
  EXPECT_EQ(labels(false), (std::vector<std::string>{"entry 23 V49.75", "entry 28 385093006"}));
  EXPECT_EQ(labels(true), (std::vector<std::string>{"entry 6 423123007", "entry 21 55607006", "entry 23 V49.75",
                                                    "entry 24 7771000", "entry 26 55607006", "entry 28 385093006",
                                                    "entry 31 55607006", "entry 43 449868002"}));

  // An ICD-10-CM code is one the official list has.
  const std::string list = std::string(ICD_SHARED_DATA) + "/icd10_data.tsv";
  // The checks above have already run by now, so a missing list leaves out only the rest, even
  // though the whole test is then reported as skipped.
  if (!std::filesystem::exists(list)) GTEST_SKIP() << "the full code list is absent";
  const core::CodeList full = core::load_codes(std::string(ICD_SHARED_DATA));
  const auto toc = read(base + "chb_allscripts_enterprise_toc.xml", full);
  // The system is compared along with the code, so the same code filed under another system does
  // not count as found.
  auto has = [](const std::vector<Row>& rows, const std::string& code, System sys) {
    for (const auto& r : rows)
      if (r.code == code && r.sys == sys) return true;
    return false;
  };
  EXPECT_TRUE(has(toc, "J45.909", System::kIcd10));
  EXPECT_TRUE(has(toc, "M94.0", System::kIcd10));
  std::size_t icd9 = 0, snomed = 0;
  for (const auto& r : toc) {
    // A comparison adds 1 when it is true and 0 when it is false, which counts the rows of each
    // system.
    icd9 += r.sys == System::kIcd9Cm;
    snomed += r.sys == System::kSnomedCt;
    EXPECT_EQ(r.loc.kind, core::LocKind::kEntry);
  }
  // These are lower limits, not exact counts, so they catch a system that disappears altogether
  // but not the loss of a few rows.
  EXPECT_GE(icd9, 1u);
  EXPECT_GE(snomed, 1u);

  const auto emerge = read(base + "emerge_patient_0.xml", full);
  std::size_t icd10 = 0, dated = 0;
  for (const auto& r : emerge) {
    icd10 += r.sys == System::kIcd10;
    dated += !r.date.empty();
  }
  EXPECT_GE(icd10, 10u);
  EXPECT_GT(dated, 0u);
}

// A code filed as ICD-10-CM that the official list lacks is said so, and
// never reaches the codes a report lists.
TEST(CdaReader, ACodeTheListLacksIsNamed) {
  TempDir dir;
  testing::write(dir / "d.xml", doc("<value code=\"E11.99X\" " + kIcd10 + " displayName=\"Diabetes, other\"/>"));
  const core::FileEntry e = read_entry(dir / "d.xml", kCodes, true);
  // The whole list of notes is compared, so a further note of any kind would fail the test. The
  // rejected code is kept here as text for the reader of the report.
  EXPECT_EQ(e.notes, (std::vector<core::FileNote>{{core::NoteKind::kNotInCodeList, {}, 0, "E11.99X"}}));
  ASSERT_EQ(e.rows.size(), 1u);
  // The row keeps its words but counts as a name without a code.
  EXPECT_EQ(e.rows[0].sys, System::kNamed);
}

TEST(CdaReader, RowsCarryTheirDatesSortKey) {
  struct Case {
    std::string time;
    std::string date;
    // The key is the day written as one number, year first, so that whole numbers sort by date:
    // 2024-01-05 becomes 20240105. The time and offset of the second case appear in neither the
    // date nor the key.
    int key;
  } cases[] = {
      {"20240105", "2024-01-05", 20240105},
      {"20250714091500-0400", "2025-07-14", 20250714},
      {"202507", "202507", 0},  // a month is not a day: kept as written, sorted with the undated
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::write(dir / "d.xml", doc("<observation><effectiveTime value=\"" + c.time + "\"/><value code=\"I10\" " +
                                      kIcd10 + " displayName=\"HTN\"/></observation>"));
    const auto rows = read(dir / "d.xml", kCodes);
    ASSERT_EQ(rows.size(), 1u) << c.time;
    EXPECT_EQ(rows[0].date, c.date) << c.time;
    EXPECT_EQ(rows[0].date_key, c.key) << c.time;
  }
}

}  // namespace
}  // namespace icd::readers

namespace icd::readers {
namespace {

// Under the wider reading, the narrative of a section that lists diagnoses
// (known by its LOINC code, else by its title) is read with the list rules
// of notes, each name placed at the section's code; the default reading
// never reads narrative.
TEST(CdaReader, WideReadingReadsTheNarrativeOfDiagnosisSections) {
  // Within this test the name hides the function of the same name above. This version returns a
  // whole document and takes a title and narrative text, with the coded entries optional.
  const auto section = [](const std::string& code, const std::string& title, const std::string& text,
                          const std::string& entries = "") {
    // With an empty code the section has no coded element at all. Its names then have no entry to
    // be placed at, which is why the case known by its title expects "file" instead of "entry 1".
    return doc("<component><structuredBody><component><section>" +
               (code.empty() ? "" : "<code code=\"" + code + "\" " + kLoinc + "/>") + "<title>" + title +
               "</title><text>" + text + "</text>" + entries + "</section></component></structuredBody></component>");
  };
  // What counts as a name depends on the shape of the narrative. In a table only the column headed
  // "Problem" is read, so "Active" is not taken; in a list the nested "Left knee" is a detail of
  // its parent; in an assessment "Plan:" ends the reading, so "Low back pain" is left out.
  struct Case {
    std::string name, xml;
    // Rows from coded entries come first, and names from the narrative follow. "Asthma" is in both
    // and is listed once, with its code, while "Gout" is placed at the section's code, entry 1.
    std::vector<std::string> wide;
    // What the default reading lists, when more than the coded entries: a
    // section with no coded entry and no table is a note, read as one.
    std::vector<std::string> by_default = {};
  } cases[] = {
      {"list items, marks dropped; a detail and a rule-out not taken",
       section("11450-4", "Problems",
               "<list><item>Hypertension</item><item>1. Gout<list><item>Left knee</item></list></item>"
               "<item>R/O sepsis</item></list>"),
       {"entry 1||Hypertension||", "entry 1||Gout||"}},
      {"table rows by their names column, restated codes dropped",
       section("11535-2", "Discharge Diagnosis",
               "<table><thead><tr><th>Status</th><th>Problem</th></tr></thead><tbody>"
               "<tr><td>Active</td><td><content ID=\"p1\">Chronic kidney disease (ICD-9-CM 585.9)</content></td></tr>"
               "<tr><td>Resolved</td><td>Asthma</td></tr></tbody></table>"),
       {"entry 1||Chronic kidney disease||", "entry 1||Asthma||"}},
      {"a table of something else, and the title repeated",
       section("11450-4", "Problems/Conditions",
               "<table><tr><th>Department</th><th>Rules</th></tr><tr><td>Problems/Conditions</td>"
               "<td>Conditions from all facilities.</td></tr></table><paragraph>Problems/Conditions</paragraph>"),
       {}},
      {"an assessment's paragraphs: a sentence is no name, the plan ends it",
       section("51848-0", "Assessment",
               "<paragraph>Type 2 diabetes mellitus</paragraph><paragraph>The patient is doing well.</paragraph>"
               "<paragraph>Plan:</paragraph><paragraph>Low back pain</paragraph>"),
       {"entry 1||Type 2 diabetes mellitus||"}},
      {"known by its title; lines parted by breaks",
       section("", "Discharge Diagnoses", "<paragraph>Pneumonia<br/>Sepsis</paragraph>"),
       {"file||Pneumonia||", "file||Sepsis||"},
       {"line 2||Pneumonia||", "line 3||Sepsis||"}},
      {"history of present illness is no such section",
       section("10164-2", "History of Present Illness", "<list><item>Hypertension</item></list>"),
       {}},
      {"nor is a qualified assessment", section("", "Spiritual Assessment", "<list><item>Grief</item></list>"), {}},
      {"an item its coded entries gave is not listed again",
       section("11450-4", "Problems", "<list><item>Asthma</item><item>Gout</item></list>",
               "<entry><observation><templateId root=\"2.16.840.1.113883.10.20.22.4.4\"/><value code=\"195967001\" " +
                   kSnomed + " displayName=\"Asthma\"/></observation></entry>"),
       {"entry 2|195967001|Asthma||SNOMED CT", "entry 1||Gout||"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::write(dir / "d.xml", c.xml);
    // The array is indexed by the flag itself: got[0] holds the default reading and got[1] the
    // wider one.
    std::vector<std::string> got[2];
    for (const bool wide : {false, true}) {
      core::FileEntry entry;
      ReadContext ctx;
      ctx.wide_headings = wide;
      run::read_file(dir / "d.xml", kCodes, ctx, entry);
      for (const Row& r : entry.rows)
        got[wide].push_back(report::location_label(r.loc) + "|" + r.code + "|" + r.desc + "|" + r.date + "|" +
                            report::system_label(r.sys));
    }
    EXPECT_EQ(got[1], c.wide) << c.name;
    std::vector<std::string> coded;
    // This keeps the rows that have a code. In "entry 1||Gout||" the first double bar begins at
    // the first bar, so the row is dropped; in "entry 2|195967001|Asthma||SNOMED CT" it comes
    // later, so the row is kept.
    std::copy_if(c.wide.begin(), c.wide.end(), std::back_inserter(coded),
                 [](const std::string& s) { return s.find("||") > s.find('|'); });
    // Rows that only the default reading gives are added after the coded ones, so the order
    // matters as well as the content.
    coded.insert(coded.end(), c.by_default.begin(), c.by_default.end());
    EXPECT_EQ(got[0], coded) << c.name << ": the default reading";
  }

  // Narrative past the limit is left out, and the document says so.
  std::string items;
  // The items grow to twice the limit, so some must be cut whatever the limit is set to. Each is
  // numbered, which makes it possible to tell which part was kept.
  for (std::size_t i = 0; items.size() < 2 * cda::NARRATIVE_LIMIT; ++i)
    items += "<item>Condition number " + std::to_string(i) + " of a very long problem list</item>";
  TempDir dir;
  testing::write(dir / "long.xml", section("11450-4", "Problems", "<list>" + items + "</list>"));
  core::FileEntry entry;
  ReadContext ctx;
  ctx.wide_headings = true;
  run::read_file(dir / "long.xml", kCodes, ctx, entry);
  ASSERT_FALSE(entry.notes.empty());
  // The last note is the one examined, so notes of another kind may come before it.
  EXPECT_EQ(entry.notes.back().kind, core::NoteKind::kNarrativeCut);
  EXPECT_EQ(entry.notes.back().count, 4u);
  ASSERT_FALSE(entry.rows.empty());
  // The first row begins with item 0, so the narrative is kept from its start and the excess is
  // taken from the end.
  EXPECT_EQ(entry.rows.front().desc.rfind("Condition number 0 ", 0), 0u) << entry.rows.front().desc;
}

}  // namespace
}  // namespace icd::readers
