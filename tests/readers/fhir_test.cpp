// FHIR health records: the diagnoses of Conditions, claims and Encounters,
// each coding under its system, read from files the tests write.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "readers/code_systems.h"
#include "report/labels.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/read.h"

namespace icd::readers {
namespace {

using testing::TempDir;

// "entry 2|I10|Essential (primary) hypertension|2024-03-14|ICD-10-CM" per row.
std::vector<std::string> rows_of(const core::FileEntry& e) {
  std::vector<std::string> out;
  for (const core::Row& r : e.rows)
    out.push_back(report::location_label(r.loc) + "|" + r.code + "|" + r.desc + "|" + r.date + "|" +
                  report::system_label(r.sys));
  return out;
}

const std::string kBundle = R"json({
 "resourceType": "Bundle", "type": "collection",
 "entry": [
  {"fullUrl": "urn:uuid:c1", "resource": {"resourceType": "Condition", "id": "c1",
    "verificationStatus": {"coding": [{"code": "confirmed"}]},
    "code": {"coding": [{"system": "http://snomed.info/sct", "code": "78275009", "display": "Obstructive sleep apnea"},
                        {"system": "http://hl7.org/fhir/sid/icd-10-cm", "code": "G47.33"}]},
    "onsetDateTime": "2021-11-02T09:00:00Z"}},
  {"resource": {"resourceType": "Condition", "id": "c2",
    "verificationStatus": {"coding": [{"code": "refuted"}]},
    "code": {"coding": [{"system": "http://hl7.org/fhir/sid/icd-10-cm", "code": "M54.16"}], "text": "Lumbar radiculopathy"}}},
  {"resource": {"resourceType": "Condition", "id": "c3",
    "code": {"text": "Tinnitus, both ears"}, "recordedDate": "2020-01-05"}},
  {"resource": {"resourceType": "Encounter", "id": "e1", "period": {"start": "2024-03-14T15:30:00-05:00"},
    "diagnosis": [{"condition": {"reference": "urn:uuid:c1"}}]}},
  {"resource": {"resourceType": "ExplanationOfBenefit", "id": "x",
    "billablePeriod": {"start": "2015-12-01"},
    "diagnosis": [{"sequence": 1, "diagnosisCodeableConcept": {"coding": [{"system": "http://hl7.org/fhir/sid/icd-10", "code": "E119"}]}},
                  {"sequence": 2, "diagnosisCodeableConcept": {"coding": [{"system": "http://hl7.org/fhir/sid/icd-10", "code": "9999999"}]}},
                  {"sequence": 3, "diagnosisCodeableConcept": {"coding": [{"system": "http://hl7.org/fhir/sid/icd-10", "code": "0BJ08ZZ"}]}}],
    "procedure": [{"procedureCodeableConcept": {"coding": [{"system": "http://www.cms.gov/Medicare/Coding/ICD10", "code": "I10"}]}}]}},
  {"resource": {"resourceType": "Observation", "id": "o1", "code": {"coding": [{"system": "http://loinc.org", "code": "8867-4"}]}}},
  {"resource": {"resourceType": "Condition", "id": "c4",
    "code": {"coding": [{"system": "http://hl7.org/fhir/sid/icd-10-cm", "code": "I10"}], "text": "Hypertension (SCT 38341003)"},
    "onsetDateTime": "2019-06"}}
 ]})json";

// Every kind of diagnosis in one bundle (entries are numbered as the file
// gives codings, those that are no finding too, as clinical XML's are): codings under each system, a name
// alone, claim codes without their dot and the filler and procedure codes
// among them, a ruled-out Condition, a Condition an Encounter dates, a code
// a label appends to a name.
TEST(FhirReader, DiagnosesOfEveryKindOfResource) {
  TempDir dir;
  testing::write(dir / "export.json", kBundle);
  const core::FileEntry e = testing::read_with(dir / "export.json", testing::example_codes());
  EXPECT_EQ(rows_of(e), (std::vector<std::string>{
                            "entry 1|78275009|Obstructive sleep apnea|2024-03-14|SNOMED CT",
                            "entry 2|G47.33|Obstructive sleep apnea (adult) (pediatric)|2024-03-14|ICD-10-CM",
                            "entry 3||Tinnitus, both ears|2020-01-05|",
                            "entry 4|E11.9|Type 2 diabetes mellitus without complications|2015-12-01|ICD-10-CM",
                            "entry 7|I10|Essential (primary) hypertension|2019-06|ICD-10-CM",
                            "entry 8|38341003|Hypertension|2019-06|SNOMED CT",
                        }));
  EXPECT_EQ(e.notes, (std::vector<core::FileNote>{{core::NoteKind::kPassedOver, {}, 1, {}},
                                                  {core::NoteKind::kRefutedLeftOut, {}, 1, {}}}));
}

// NDJSON, one resource a line, a line repeated; a document attached to a
// DocumentReference read with its reader and dated by the reference.
TEST(FhirReader, OneResourceALineAndAttachedDocuments) {
  TempDir dir;
  testing::write(
      dir / "export.ndjson",
      R"({"resourceType":"Condition","id":"a","code":{"coding":[{"system":"http://hl7.org/fhir/sid/icd-9-cm","code":"4019","display":"HYPERTENSION NOS"}]}})"
      "\n"
      R"({"resourceType":"Condition","id":"a","code":{"coding":[{"system":"http://hl7.org/fhir/sid/icd-9-cm","code":"4019","display":"HYPERTENSION NOS"}]}})"
      "\n"
      R"({"resourceType":"DocumentReference","id":"d","date":"2022-02-02T10:00:00Z","content":[{"attachment":{"contentType":"text/plain","data":"QXNzZXNzbWVudDogSTEwIGh5cGVydGVuc2lvbg=="}}]})"
      "\n");
  const core::FileEntry e = testing::read_with(dir / "export.ndjson", testing::example_codes());
  // The attachment holds "Assessment: I10 hypertension".
  EXPECT_EQ(rows_of(e), (std::vector<std::string>{"entry 1|401.9|HYPERTENSION NOS||ICD-9-CM",
                                                  "line 1|I10|Essential (primary) hypertension|2022-02-02|ICD-10-CM"}));
}

// JSON that is no FHIR record is named, not read; broken JSON says why.
TEST(FhirReader, OtherJsonAndBrokenFiles) {
  TempDir dir;
  testing::write(dir / "package.json", R"({"name": "x", "version": "1"})");
  EXPECT_THROW(testing::read_with(dir / "package.json", testing::example_codes()), core::ReadError);
  testing::write(dir / "broken.json", R"({"resourceType": "Condition", "code": )");
  try {
    testing::read_with(dir / "broken.json", testing::example_codes());
    ADD_FAILURE() << "broken JSON read";
  } catch (const core::ReadError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("not valid JSON", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace icd::readers
