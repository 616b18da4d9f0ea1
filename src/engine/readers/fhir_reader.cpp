// FHIR health records (R4 JSON: one resource, a Bundle, or NDJSON with a
// resource a line; DSTU2 where it differs only in names): the diagnoses of
// Conditions, of claims (ExplanationOfBenefit, Claim) and the Conditions an
// Encounter names as its diagnoses, each coding under its system, in the
// order the file gives them; documents attached to DocumentReference and
// Binary resources are read with their readers. Every coding a finding comes
// from is one entry, placed by its resource ("Condition/abc",
// "ExplanationOfBenefit/x diagnosis 2").
#include <simdjson.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_list.h"
#include "core/code_text.h"
#include "core/errors.h"
#include "readers/base64.h"
#include "readers/code_systems.h"
#include "readers/format.h"

namespace icd::readers {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Largest file read: a personal record export of a lifetime is some tens of
// megabytes; more is no record, and would cost memory several times over.
constexpr std::size_t FHIR_LIMIT = std::size_t(256) << 20;
// Bundles inside bundles are followed this deep.
constexpr int BUNDLE_DEPTH = 8;
// Documents inside documents are read this deep, as in clinical XML.
constexpr int EMBEDDED_DEPTH = 3;

struct Coding {
  std::string system, code, display;
};

struct Concept {
  std::vector<Coding> codings;
  std::string text;
};

// What a verification status says of a diagnosis.
enum class Verification : unsigned char { kConfirmed, kUncertain, kRefuted };

// One diagnosis of a resource, as the first pass found it.
struct Diagnosis {
  std::string path;  // "Condition/abc", "ExplanationOfBenefit/x diagnosis 2"
  Concept code;
  std::string date;  // YYYY-MM-DD (or as much as the file gives); empty when none
  Verification verification = Verification::kConfirmed;
};

// A document attached to a resource.
struct Attachment {
  std::string path, media_type, data, date;
};

std::string_view str(element e, std::string_view key) {
  std::string_view s;
  if (e.is_object() && e[key].get(s) == simdjson::SUCCESS) return s;
  return {};
}

std::string text_of(element e, std::string_view key) { return std::string(str(e, key)); }

// The date part of a FHIR date or date-time ("2024-03-14T15:30:00-05:00").
std::string date_part(std::string_view d) {
  if (d.size() > 10 && d[10] == 'T') d = d.substr(0, 10);
  return std::string(d);
}

Concept code_of(element e) {
  Concept c;
  if (!e.is_object()) return c;
  c.text = text_of(e, "text");
  array codings;
  if (e["coding"].get(codings) == simdjson::SUCCESS)
    for (element k : codings) c.codings.push_back({text_of(k, "system"), text_of(k, "code"), text_of(k, "display")});
  return c;
}

// The first coding's code of a status concept ("refuted", "differential").
std::string status_code(element resource, std::string_view key) {
  element e;
  if (resource[key].get(e) != simdjson::SUCCESS) return {};
  if (e.is_string()) return std::string(e.get_string().value_unsafe());  // DSTU2: a plain code
  const Concept c = code_of(e);
  return c.codings.empty() ? std::string() : c.codings.front().code;
}

Verification verification_of(element condition) {
  const std::string v = status_code(condition, "verificationStatus");
  if (v == "refuted" || v == "entered-in-error") return Verification::kRefuted;
  if (v == "provisional" || v == "differential" || v == "unconfirmed") return Verification::kUncertain;
  return Verification::kConfirmed;
}

// A Condition's own date: its onset, else when it was recorded (DSTU2:
// dateRecorded), else its abatement is no date of the diagnosis.
std::string condition_date(element c) {
  for (std::string_view key : {"onsetDateTime", "recordedDate", "dateRecorded", "assertedDate"})
    if (const std::string_view d = str(c, key); !d.empty()) return date_part(d);
  element period;
  if (c["onsetPeriod"].get(period) == simdjson::SUCCESS)
    if (const std::string_view d = str(period, "start"); !d.empty()) return date_part(d);
  return {};
}

std::string period_start(element resource, std::string_view key) {
  element period;
  if (resource[key].get(period) != simdjson::SUCCESS) return {};
  return date_part(str(period, "start"));
}

// What the first pass keeps of a file: the diagnoses in file order, the
// dates Encounters give the Conditions they name, documents attached, and
// the resources of other kinds passed over.
class Gathered {
 public:
  std::vector<Diagnosis> diagnoses;
  std::map<std::string, std::string> encounter_dates;  // Condition reference -> the earliest Encounter's date
  std::map<std::string, std::size_t> by_reference;     // "Condition/abc", its fullUrl -> index in diagnoses
  std::vector<Attachment> attachments;
  std::vector<std::pair<std::string, Concept>> other_coded;  // resources of other kinds with a code: path, code
  std::size_t passed_over = 0;

  void resource(element r, std::string_view full_url, int depth) {
    const std::string type = text_of(r, "resourceType");
    const std::string id = text_of(r, "id");
    const std::string path = type + "/" + id;
    // An export may hold a resource twice (NDJSON exports repeat lines).
    if (!id.empty() && !seen_.insert(path).second) return;
    if (type == "Bundle") {
      bundle(r, depth);
    } else if (type == "Condition") {
      condition(r, path, full_url);
    } else if (type == "ExplanationOfBenefit" || type == "Claim") {
      claim(r, path);
    } else if (type == "Encounter") {
      encounter(r);
    } else if (type == "DocumentReference") {
      document_reference(r, path);
    } else if (type == "Binary") {
      attachments.push_back({path, text_of(r, "contentType"), text_of(r, "data"), {}});
    } else {
      element code;
      if (r["code"].get(code) == simdjson::SUCCESS) {
        ++passed_over;
        other_coded.push_back({path, code_of(code)});
      }
    }
  }

 private:
  void bundle(element b, int depth) {
    if (depth >= BUNDLE_DEPTH) return;
    array entries;
    if (b["entry"].get(entries) != simdjson::SUCCESS) return;
    for (element e : entries) {
      element r;
      if (e["resource"].get(r) == simdjson::SUCCESS) resource(r, str(e, "fullUrl"), depth + 1);
    }
  }

  void condition(element c, const std::string& path, std::string_view full_url) {
    element code;
    Diagnosis d;
    d.path = path;
    if (c["code"].get(code) == simdjson::SUCCESS) d.code = code_of(code);
    d.date = condition_date(c);
    d.verification = verification_of(c);
    by_reference[path] = diagnoses.size();
    if (!full_url.empty()) by_reference[std::string(full_url)] = diagnoses.size();
    diagnoses.push_back(std::move(d));
  }

  // A claim's diagnoses, dated by the claim's service: its billable period,
  // else when it was made. A diagnosis given by reference is the Condition's.
  void claim(element c, const std::string& path) {
    std::string date = period_start(c, "billablePeriod");
    if (date.empty()) date = date_part(str(c, "created"));
    array list;
    if (c["diagnosis"].get(list) != simdjson::SUCCESS) return;
    std::size_t n = 0;
    for (element dx : list) {
      ++n;
      element code;
      if (dx["diagnosisCodeableConcept"].get(code) != simdjson::SUCCESS) continue;
      std::int64_t sequence = 0;
      const std::size_t number =
          dx["sequence"].get(sequence) == simdjson::SUCCESS && sequence > 0 ? static_cast<std::size_t>(sequence) : n;
      diagnoses.push_back({path + " diagnosis " + std::to_string(number), code_of(code), date, {}});
    }
  }

  // The Conditions an Encounter names as its diagnoses take its date.
  void encounter(element e) {
    const std::string date = period_start(e, "period");
    array list;
    if (date.empty() || e["diagnosis"].get(list) != simdjson::SUCCESS) return;
    for (element dx : list) {
      element condition;
      if (dx["condition"].get(condition) != simdjson::SUCCESS) continue;
      const std::string ref = text_of(condition, "reference");
      if (ref.empty()) continue;
      auto [it, added] = encounter_dates.emplace(ref, date);
      if (!added && date < it->second) it->second = date;
    }
  }

  void document_reference(element d, const std::string& path) {
    std::string date = date_part(str(d, "date"));
    element context;
    if (date.empty() && d["context"].get(context) == simdjson::SUCCESS) date = period_start(context, "period");
    array content;
    if (d["content"].get(content) != simdjson::SUCCESS) return;
    for (element c : content) {
      element a;
      if (c["attachment"].get(a) != simdjson::SUCCESS) continue;
      attachments.push_back({path, text_of(a, "contentType"), text_of(a, "data"), date});
    }
  }

  std::set<std::string> seen_;
};

// The code systems findings come from, by the names FHIR gives them.
CodeSystem system_of(std::string_view uri) {
  if (uri == "http://hl7.org/fhir/sid/icd-10-cm" || uri == "http://hl7.org/fhir/sid/icd-10" ||
      uri == "urn:oid:2.16.840.1.113883.6.90" || uri == "http://hl7.org/fhir/sid/icd-10-us")
    return CodeSystem::kIcd10;
  if (uri == "http://hl7.org/fhir/sid/icd-9-cm" || uri == "urn:oid:2.16.840.1.113883.6.103" ||
      uri == "http://hl7.org/fhir/sid/icd-9")
    return CodeSystem::kIcd9Cm;
  if (uri == "http://snomed.info/sct" || uri == "urn:oid:2.16.840.1.113883.6.96") return CodeSystem::kSnomedCt;
  return CodeSystem::kOther;
}

std::string_view oid_of(CodeSystem s) {
  switch (s) {
    case CodeSystem::kIcd10: return ICD10_OID;
    case CodeSystem::kIcd9Cm: return ICD9_OID;
    case CodeSystem::kSnomedCt: return SNOMED_OID;
    default: return {};
  }
}

// An ICD-9-CM code as its list writes it dotted: "49392" -> "493.92",
// "E8889" -> "E888.9".
std::string dotted_icd9(std::string code) {
  if (code.find('.') != std::string::npos) return code;
  const std::size_t head = !code.empty() && (code[0] == 'E' || code[0] == 'e') ? 4 : 3;
  if (code.size() > head) code.insert(head, ".");
  return code;
}

// A name without the code a label appends to it ("Atrial Flutter (SCT 5370000)").
std::string without_code_label(std::string name) {
  const std::size_t open = name.rfind(" (");
  if (open != std::string::npos && !name.empty() && name.back() == ')') {
    const std::string label = name.substr(open + 2);
    for (std::string_view l : {"SCT ", "ICD-9-CM ", "ICD-10-CM ", "ICD9 ", "ICD10 ", "SNOMED "})
      if (label.rfind(l, 0) == 0) return name.substr(0, open);
  }
  return name;
}

// The code a label appends to a name ("Atrial Flutter (SCT 5370000)", VA's
// way of naming the concept a problem is coded under), as a coding.
std::optional<Coding> labelled_code(const std::string& name) {
  const std::size_t open = name.rfind(" (");
  if (open == std::string::npos || name.empty() || name.back() != ')') return std::nullopt;
  const std::string label = name.substr(open + 2, name.size() - open - 3);
  for (auto [prefix, system] : {std::pair<std::string_view, std::string_view>{"SCT ", "http://snomed.info/sct"},
                                {"SNOMED ", "http://snomed.info/sct"},
                                {"ICD-9-CM ", "http://hl7.org/fhir/sid/icd-9-cm"},
                                {"ICD-10-CM ", "http://hl7.org/fhir/sid/icd-10-cm"}})
    if (label.rfind(prefix, 0) == 0 && label.size() > prefix.size()) {
      const std::string code = label.substr(prefix.size());
      if (code.find_first_not_of("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) return std::nullopt;
      return Coding{std::string(system), code, without_code_label(name)};
    }
  return std::nullopt;
}

// Hands the diagnoses to the sink: one entry per coding of a system
// findings come from, else one for its name.
class Emitter {
 public:
  Emitter(BlockSink& sink, const ReadContext& ctx) : sink_(sink), ctx_(ctx) {}

  void diagnosis(const Diagnosis& d) {
    const std::string text = without_code_label(d.code.text);
    bool coded = false;
    std::set<std::pair<CodeSystem, std::string>> done;
    std::vector<Coding> codings = d.code.codings;
    if (auto labelled = labelled_code(d.code.text)) codings.push_back(std::move(*labelled));
    for (const Coding& c : codings) {
      const CodeSystem sys = system_of(c.system);
      if (sys == CodeSystem::kOther || c.code.empty()) continue;
      CodedEntry e = entry(d);
      e.code_system = std::string(oid_of(sys));
      e.name = c.display.empty() ? text : c.display;
      if (sys == CodeSystem::kIcd10) {
        e.code = core::dotted(core::dotless(c.code));
        e.listed_only = true;
      } else if (sys == CodeSystem::kIcd9Cm) {
        e.code = dotted_icd9(c.code);
        // Only a diagnosis code of the list (a procedure code is not one),
        // named by its official title.
        if (ctx_.icd9) {
          const auto title = ctx_.icd9->description(core::dotless(e.code));
          if (!title) continue;
          e.name = std::string(*title);
        }
      } else {
        e.code = c.code;
      }
      if (!done.insert({sys, core::dotless(e.code)}).second) continue;
      coded = true;
      emit(std::move(e));
    }
    if (!coded && !text.empty()) {
      CodedEntry e = entry(d);
      e.name = text;
      e.named = true;
      emit(std::move(e));
    }
  }

  void other(const std::string& path, const Concept& c) {
    Diagnosis d;
    d.path = path;
    d.code = c;
    diagnosis(d);
  }

 private:
  CodedEntry entry(const Diagnosis& d) const {
    CodedEntry e;
    e.date = d.date;
    e.path = d.path;
    return e;
  }

  void emit(CodedEntry e) {
    e.n = ++n_;
    sink_.coded(std::move(e));
  }

  BlockSink& sink_;
  const ReadContext& ctx_;
  int n_ = 0;
};

// The resources of the file: one document, or one a line (NDJSON).
void gather(const std::string& json, Gathered& out, const ReadContext& ctx) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(json);
  element root;
  const auto error = parser.parse(padded).get(root);
  if (!error) {
    if (!root.is_object()) throw core::ReadError("not a FHIR health record: the JSON holds no resource");
    out.resource(root, {}, 0);
    return;
  }
  // Not one document: perhaps one a line (NDJSON).
  simdjson::dom::parser lines;
  simdjson::dom::document_stream stream;
  std::size_t read = 0;
  if (lines.parse_many(padded).get(stream) == simdjson::SUCCESS)
    for (auto doc : stream) {
      if (ctx.stopped()) return;
      element r;
      if (doc.get(r) != simdjson::SUCCESS) {
        if (read == 0) break;
        throw core::ReadError(std::string("not valid JSON after ") + std::to_string(read) + " resources (" +
                              simdjson::error_message(doc.error()) + ")");
      }
      if (r.is_object()) out.resource(r, {}, 0);
      ++read;
    }
  if (read == 0) throw core::ReadError(std::string("not valid JSON (") + simdjson::error_message(error) + ")");
}

void read_attachments(const Gathered& g, const Source& source, const ReadContext& ctx, BlockSink& sink) {
  for (const Attachment& a : g.attachments) {
    if (a.data.empty()) continue;  // a link to a document kept elsewhere
    const Format* format = format_of_media_type(a.media_type);
    if (!format || ctx.embedded_depth >= EMBEDDED_DEPTH) {
      sink.note({core::NoteKind::kEmbeddedUnread, {}, 0, a.media_type.empty() ? "no media type" : a.media_type});
      continue;
    }
    std::string bytes = decode_base64(a.data);
    if (bytes.empty()) continue;
    ReadContext inner = ctx;
    inner.embedded_depth = ctx.embedded_depth + 1;
    sink.governing_date(a.date);
    format->read(Source::memory(source.name() + " (" + a.path + ")", std::move(bytes)), inner, sink);
    sink.governing_date({});
  }
}

void read_fhir_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink) {
  sink.set_grain(core::Grain::kFile);
  if (const auto size = source.size(); size && *size > FHIR_LIMIT)
    throw core::ReadError("the file is larger than " + std::to_string(FHIR_LIMIT >> 20) +
                          " MB, more than any health record export holds; it was not read");
  std::string buffer;
  const std::string json(source.read_into(buffer));
  Gathered g;
  gather(json, g, ctx);
  // A Condition an Encounter names as a diagnosis is dated by the visit.
  for (const auto& [ref, date] : g.encounter_dates)
    if (const auto it = g.by_reference.find(ref); it != g.by_reference.end()) g.diagnoses[it->second].date = date;
  Emitter emit(sink, ctx);
  std::size_t left_out = 0;
  for (const Diagnosis& d : g.diagnoses) {
    if (d.verification == Verification::kRefuted) {
      ++left_out;
      continue;
    }
    emit.diagnosis(d);
  }
  if (ctx.all_coded)
    for (const auto& [path, code] : g.other_coded) emit.other(path, code);
  else if (g.passed_over)
    sink.note({core::NoteKind::kPassedOver, {}, g.passed_over, {}});
  if (left_out) sink.note({core::NoteKind::kRefutedLeftOut, {}, left_out, {}});
  read_attachments(g, source, ctx, sink);
  if (ctx.stopped()) sink.stopped();
}

// A FHIR resource, or a file of them: JSON whose first object names its type.
bool is_fhir(std::string_view head) {
  std::size_t i = 0;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  return i < head.size() && head[i] == '{' && head.find("\"resourceType\"") != std::string_view::npos;
}

constexpr std::string_view EXTENSIONS[] = {".json", ".ndjson"};
constexpr std::string_view MEDIA_TYPES[] = {"application/fhir+json", "application/json+fhir",
                                            "application/fhir+ndjson"};

}  // namespace

// JSON that is no FHIR record is not read: the name alone does not say.
extern const Format FHIR_FORMAT{"FHIR health record",  EXTENSIONS, MEDIA_TYPES, is_fhir, read_fhir_blocks,
                                EvidenceForm::kBlocks, false,      true};

}  // namespace icd::readers
