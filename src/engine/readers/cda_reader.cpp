// Clinical XML (HL7 CDA, CCD, C32, IHE XDM): rows read from the coded
// elements that state diagnoses, each numbered "entry n" among all coded
// elements, in one pass over the document. What an element inherits (a
// negation, the nearest date, its section and observation) is carried down
// the open elements, so the time grows with the document, never with its
// depth squared. A coded diagnosis without a display name takes its name from
// its original text or the narrative it points to. A document whose body is
// not XML (a PDF, a text) is read by the reader of its kind. Under the wider
// reading, the narrative of a section that lists diagnoses is read too.
#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/system.h"
#include "readers/base64.h"
#include "readers/cda_diagnosis.h"
#include "readers/cda_narrative.h"
#include "readers/code_systems.h"
#include "readers/format.h"
#include "scan/dates.h"
#include "text/encoding.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

// Longest text kept for one name, and for all narrative elements together.
constexpr std::size_t NAME_BYTES = 2000;
constexpr std::size_t NARRATIVE_BYTES = 64 << 20;
// Documents inside documents are read this deep at most.
constexpr int EMBEDDED_DEPTH = 3;
// What a file and the documents inside it may expand to, in bytes of text
// and attribute values: twice the file, and some. Records use no entities
// beyond the five of XML, so only a file built to expand reaches it.
std::int64_t expansion_budget(const Source& source) {
  return 2 * static_cast<std::int64_t>(source.size().value_or(0)) + (std::int64_t{64} << 20);
}

// "YYYYMMDD..." gives "YYYY-MM-DD"; any other value its first eight
// characters. A placeholder ("00010101", "18991230", any year before 1900)
// gives no date.
std::string hl7_date(const std::string& value) {
  const std::u32string v = text::decode_lenient_keep_bom(value);
  const std::u32string first = v.substr(0, 8);
  bool digits = first.size() == 8;
  for (char32_t c : first)
    if (c < '0' || c > '9') digits = false;
  if (!digits) return text::encode(first);
  const std::string d = text::encode(first);
  if (d.compare(0, 4, "1900") < 0) return {};
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

struct Attributes {
  std::string code, code_system, code_system_name, display_name, value, negation, root, id, mood, media_type,
      representation;
};

Attributes attributes_of(const XML_Char** atts) {
  Attributes a;
  for (int i = 0; atts[i]; i += 2) {
    const std::string_view key(atts[i]);
    if (key == "code")
      a.code = atts[i + 1];
    else if (key == "codeSystem")
      a.code_system = atts[i + 1];
    else if (key == "codeSystemName")
      a.code_system_name = atts[i + 1];
    else if (key == "displayName")
      a.display_name = atts[i + 1];
    else if (key == "value")
      a.value = atts[i + 1];
    else if (key == "negationInd")
      a.negation = atts[i + 1];
    else if (key == "root")
      a.root = atts[i + 1];
    else if (key == "ID")
      a.id = atts[i + 1];
    else if (key == "moodCode")
      a.mood = atts[i + 1];
    else if (key == "mediaType")
      a.media_type = atts[i + 1];
    else if (key == "representation")
      a.representation = atts[i + 1];
  }
  return a;
}

// An element that carries a code under a code system: numbered "entry n".
bool is_coded(std::string_view local, const Attributes& a) {
  return (local == "code" || local == "value" || local == "translation") && !a.code.empty() && !a.code_system.empty();
}

bool is_concept(std::string_view local) { return local == "code" || local == "value" || local == "translation"; }

std::string_view local_name(std::string_view full) {
  const auto bar = full.rfind('|');
  return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

// Text gathered for a name, up to NAME_BYTES, and the narrative element a
// reference points to.
struct NameText {
  std::string text, ref;
  void add(std::string_view s) { text.append(s.substr(0, NAME_BYTES - std::min(NAME_BYTES, text.size()))); }
};

// A code, value or translation element, coded or not: where a translation
// without a name of its own finds one.
struct Concept {
  std::string display;
  NameText original;
  int parent = -1;       // the concept a translation translates
  int observation = -1;  // the observation whose code or value it is
  bool is_value = false;
};

struct ObservationState {
  cda::Observation kind;
  NameText text;  // the observation's own text, or the narrative it points to
  int section = -1;
};

struct Section {
  std::string loinc, title;
  int parent = -1;
  int entry = 0;       // the coded element its code is, when it has one
  int coded = 0;       // coded elements inside it (its subsections' too)
  bool table = false;  // its narrative lays out a table
  cda::SectionKind kind() const { return cda::section_kind(loinc, title); }
};

// A section's narrative kept for the wider reading.
struct Narrative {
  int section = -1;
  cda::NarrativeKind kind = cda::NarrativeKind::kNone;
  std::vector<cda::NarrativeLine> lines;
};

// What an element is to the elements inside it.
enum class Role : unsigned char { kOther, kSection, kObservation, kBody };

// What character data is being gathered into.
enum class Gather : unsigned char { kNone, kOriginalText, kObservationText, kSectionTitle, kBody, kFormat };

// An entry waiting for the end of the document: its name may stand in
// narrative not yet read.
struct Pending {
  CodedEntry entry;
  int concept_id = -1;
  int section = -1;
  bool diagnosis_system = false;  // ICD-10-CM or ICD-9-CM: a diagnosis wherever it stands
};

// The document read as it streams past. A coded element's date is the date
// of its nearest ancestor that has one (starting at its parent); an element's
// own date is that of its first effectiveTime child that gives one (its value,
// else the value of its first low child). Both are known only when the
// element closes, so entries wait on their parent until then, and go to the
// sink, in document order, once the document is read.
class CodedElements {
 public:
  // `wide`: the narrative of sections that list diagnoses is read too.
  // `expansion_left`: the bytes the file may still expand to (ReadContext).
  CodedElements(BlockSink& sink, bool all_coded, bool wide, std::int64_t& expansion_left)
      : sink_(sink), paths_(sink.wants_element_paths()), all_(all_coded), wide_(wide), left_(expansion_left) {}

  XML_Parser parser = nullptr;
  bool done = false;

  void start(const XML_Char* name, const XML_Char** atts) {
    std::size_t values = 0;
    for (const XML_Char** at = atts; at[0]; at += 2) values += std::strlen(at[1]);
    if (!spend(values)) return;
    const std::string_view local = local_name(name);
    const Attributes a = attributes_of(atts);
    if (paths_) enter_path(local);
    Open node;
    const Open* parent = open_.empty() ? nullptr : &open_.back();
    if (parent) {
      node.negated = parent->negated;
      node.section = parent->section;
      node.observation = parent->observation;
      node.narrative = parent->narrative;
      // Text in an element inside a name belongs to the name.
      if (parent->gather != Gather::kNone && parent->gather != Gather::kSectionTitle) {
        node.gather = parent->gather;
        node.target = parent->target;
      }
    }
    if (open_.empty()) root_ = std::string(local);
    node.negated = node.negated || a.negation == "true";
    node.effective_time = local == "effectiveTime";
    if (node.effective_time) node.time_value = a.value;
    if (local == "low" && parent && parent->effective_time && !parent->low_seen) {
      open_.back().low_seen = true;
      open_.back().low_value = a.value;
    }
    structure(local, a, node);
    if (gathering_ && node.narrative && !node.narrative_root) narrative_.start(local);
    if (noting_ && node.narrative && !node.note_root) note_text_.start(local);
    if (node.narrative && local == "table" && node.section >= 0)
      sections_[static_cast<std::size_t>(node.section)].table = true;
    if (is_concept(local)) add_concept(local, a, node);
    if (is_coded(local, a)) coded(a, node);
    open_.push_back(std::move(node));
  }

  void end(std::string_view local) {
    if (over_) return;
    if (paths_) path_.pop_back();
    Open done = std::move(open_.back());
    open_.pop_back();
    if (done.narrative_root) {
      narratives_.back().lines = narrative_.take();
      gathering_ = false;
    } else if (gathering_ && done.narrative) {
      narrative_.end(local);
    }
    if (done.note_root) {
      notes_.back().lines = note_text_.take();
      noting_ = false;
    } else if (noting_ && done.narrative) {
      note_text_.end(local);
    }
    if (done.narrative_id >= 0) --active_ids_;
    // Entries waiting on this element take its date, or wait on its parent.
    if (done.date)
      for (std::size_t r : done.waiting) pending_[r].entry.date = *done.date;
    if (open_.empty()) return;
    Open& parent = open_.back();
    if (done.effective_time && !parent.date) {
      std::string d = hl7_date(done.time_value);
      if (d.empty()) d = hl7_date(done.low_value);
      if (!d.empty()) {
        if (open_.size() == 1) document_date_ = d;
        parent.date = std::move(d);
      }
    }
    if (!done.date) {
      // The longer list is kept and the shorter moved: an entry moves only
      // into a list at least twice as long, so each moves a few times at most.
      if (done.waiting.size() > parent.waiting.size()) done.waiting.swap(parent.waiting);
      parent.waiting.insert(parent.waiting.end(), done.waiting.begin(), done.waiting.end());
    }
  }

  void characters(std::string_view s) {
    if (!spend(s.size())) return;
    const Open& top = open_.back();
    if (gathering_ && top.narrative) narrative_.text(s);
    if (noting_ && top.narrative) note_text_.text(s);
    switch (top.gather) {
      case Gather::kOriginalText: concepts_[static_cast<std::size_t>(top.target)].original.add(s); break;
      case Gather::kObservationText: observations_[static_cast<std::size_t>(top.target)].text.add(s); break;
      case Gather::kSectionTitle:
        if (sections_[static_cast<std::size_t>(top.target)].title.size() < NAME_BYTES)
          sections_[static_cast<std::size_t>(top.target)].title.append(s);
        break;
      case Gather::kBody: body_.append(s); break;
      case Gather::kFormat: described_format_.append(s.substr(0, 200)); break;
      case Gather::kNone: break;
    }
    // Narrative elements with an ID keep their text for references; only the
    // innermost few are fed, so deep nesting costs no more than shallow.
    if (top.narrative && active_ids_ > 0 && narrative_bytes_ < NARRATIVE_BYTES) {
      int fed = 0;
      for (auto it = open_.rbegin(); it != open_.rend() && fed < 4; ++it) {
        if (it->narrative_id < 0) continue;
        std::string& t = narrative_text_[static_cast<std::size_t>(it->narrative_id)];
        if (t.size() < NAME_BYTES) {
          t.append(s);
          narrative_bytes_ += s.size();
        }
        ++fed;
      }
    }
  }

  // Hands the entries to the sink, once names and dates are known; then the
  // document's body when it is not XML.
  void finish(const Source& source, const ReadContext& ctx) {
    int passed_over = 0;
    for (Pending& p : pending_) {
      if (p.entry.name.empty()) p.entry.name = name_of_concept(p.concept_id);
      if (!all_ && !p.diagnosis_system && (!is_diagnosis(p.concept_id) || cda::states_absence(p.entry.name))) {
        // Counted as --all-coded would have listed it.
        if (!p.entry.name.empty() && code_system_of(p.entry.code_system) == CodeSystem::kSnomedCt) ++passed_over;
        continue;
      }
      if (!narratives_.empty()) {
        // The name it was given, and the words its document gave it (a
        // translation's display name is not the narrative's).
        note_coded(p.section, same_name(p.entry.name));
        note_coded(p.section, same_name(name_of_concept(p.concept_id)));
      }
      sink_.coded(std::move(p.entry));
    }
    pending_.clear();
    if (passed_over) sink_.note({core::NoteKind::kPassedOver, {}, static_cast<std::size_t>(passed_over), {}});
    read_narratives();
    if (narrative_.cut()) sink_.note({core::NoteKind::kNarrativeCut, {}, cda::NARRATIVE_LIMIT >> 20, {}});
    read_notes();
    if (!over_) read_body(source, ctx);
    // Noted once, by the outermost document, whichever document ran out.
    if (ctx.embedded_depth == 0 && left_ < 0)
      sink_.note({core::NoteKind::kExpansionCut, {}, budget_mb(source, ctx), {}});
  }

  // True when the file's expansion budget has `bytes` more; else the parser
  // is stopped there and what came before is kept.
  bool spend(std::size_t bytes) {
    if (over_) return false;
    left_ -= static_cast<std::int64_t>(bytes);
    if (left_ >= 0) return true;
    over_ = done = true;
    XML_StopParser(parser, XML_FALSE);
    return false;
  }

 private:
  struct Open {
    bool negated = false;
    bool effective_time = false;
    bool low_seen = false;              // an effectiveTime's first low child has been met
    bool narrative = false;             // inside a section's narrative text
    bool narrative_root = false;        // the narrative text the wider reading gathers
    bool note_root = false;             // a narrative text that may be a note
    std::string time_value, low_value;  // an effectiveTime's value, and its first low's
    std::optional<std::string> date;    // the element's own date, once a child gave one
    std::vector<std::size_t> waiting;   // entries whose date this element's ancestry decides
    int section = -1, observation = -1;
    int concept_id = -1;    // a code, value or translation element's concept
    int narrative_id = -1;  // a narrative element with an ID: its text's slot
    Role role = Role::kOther;
    Gather gather = Gather::kNone;
    int target = -1;  // what `gather` gathers into
  };
  // An open element's name and place among its parent's children of that name.
  struct PathStep {
    std::string name;
    int place;
    std::map<std::string, int, std::less<>> children;
  };

  // Sections, observations, narrative, names and the body, as they open.
  void structure(std::string_view local, const Attributes& a, Open& node) {
    const Open* parent = open_.empty() ? nullptr : &open_.back();
    const Role above = parent ? parent->role : Role::kOther;
    if (local == "section") {
      node.role = Role::kSection;
      sections_.push_back({{}, {}, node.section});
      node.section = static_cast<int>(sections_.size()) - 1;
    } else if (local == "observation" || local == "act" || local == "organizer" || local == "encounter" ||
               local == "procedure" || local == "substanceAdministration" || local == "supply") {
      ObservationState o;
      o.section = node.section;
      o.kind.planned = !a.mood.empty() && a.mood != "EVN";
      // Acts, organizers and procedures hold no diagnosis of their own; the
      // problem observations inside them do.
      o.kind.qualifier = local != "observation";
      observations_.push_back(std::move(o));
      node.observation = static_cast<int>(observations_.size()) - 1;
      if (local == "observation") node.role = Role::kObservation;
    } else if (local == "templateId" && node.observation >= 0 && above == Role::kObservation) {
      cda::Observation& k = observations_[static_cast<std::size_t>(node.observation)].kind;
      if (cda::is_problem_template(a.root)) k.problem_template = true;
      if (cda::is_qualifier_template(a.root)) k.qualifier = true;
    } else if (local == "code" && above == Role::kSection && node.section >= 0) {
      sections_[static_cast<std::size_t>(node.section)].loinc = a.code;
      if (is_coded(local, a)) sections_[static_cast<std::size_t>(node.section)].entry = count_ + 1;
    } else if (local == "code" && above == Role::kObservation && node.observation >= 0) {
      cda::Observation& k = observations_[static_cast<std::size_t>(node.observation)].kind;
      if (cda::is_problem_type(a.code, a.code_system)) k.problem_type = true;
      if (cda::is_qualifier_code(a.code, a.code_system)) k.qualifier = true;
    } else if (local == "title" && above == Role::kSection && node.section >= 0) {
      node.gather = Gather::kSectionTitle;
      node.target = node.section;
    } else if (local == "text" && above == Role::kSection) {
      node.narrative = true;
      if (wide_ && node.section >= 0 && !gathering_) gather_narrative(node);
      if (!node.narrative_root && node.section >= 0 && !noting_) gather_note(node);
    } else if (local == "text" && above == Role::kObservation && node.observation >= 0) {
      node.gather = Gather::kObservationText;
      node.target = node.observation;
    } else if (local == "originalText" && parent && parent->concept_id >= 0) {
      node.gather = Gather::kOriginalText;
      node.target = parent->concept_id;
    } else if (local == "reference" && parent && !a.value.empty()) {
      reference(a.value, *parent);
    } else if (local == "nonXMLBody") {
      node.role = Role::kBody;
    } else if (local == "text" && above == Role::kBody) {
      node.gather = Gather::kBody;
      body_seen_ = true;
      body_type_ = a.media_type.empty() ? "text/plain" : a.media_type;
      body_base64_ = a.representation == "B64";
    } else if (local == "DocumentFormatCategoryText") {
      node.gather = Gather::kFormat;
    }
    if (node.narrative && !a.id.empty()) {
      narrative_ids_.emplace(a.id, narrative_text_.size());
      narrative_text_.emplace_back();
      node.narrative_id = static_cast<int>(narrative_text_.size()) - 1;
      ++active_ids_;
    }
  }

  // A reference inside an original text or an observation's text names the
  // narrative element that holds the name; one in a body names a file.
  void reference(const std::string& value, const Open& parent) {
    const std::string id = value.rfind('#', 0) == 0 ? value.substr(1) : value;
    if (parent.gather == Gather::kOriginalText)
      concepts_[static_cast<std::size_t>(parent.target)].original.ref = id;
    else if (parent.gather == Gather::kObservationText)
      observations_[static_cast<std::size_t>(parent.target)].text.ref = id;
    else if (parent.gather == Gather::kBody)
      body_reference_ = value;
  }

  void add_concept(std::string_view local, const Attributes& a, Open& node) {
    Concept c;
    c.display = a.display_name;
    const Open* parent = open_.empty() ? nullptr : &open_.back();
    if (local == "translation" && parent && parent->concept_id >= 0) {
      c.parent = parent->concept_id;
      c.observation = concepts_[static_cast<std::size_t>(parent->concept_id)].observation;
      c.is_value = concepts_[static_cast<std::size_t>(parent->concept_id)].is_value;
    } else if (parent && parent->role == Role::kObservation) {
      c.observation = node.observation;
      c.is_value = local == "value";
    }
    concepts_.push_back(std::move(c));
    node.concept_id = static_cast<int>(concepts_.size()) - 1;
  }

  void enter_path(std::string_view local) {
    int place = 1;
    if (!path_.empty()) {
      auto it = path_.back().children.find(local);
      if (it == path_.back().children.end()) it = path_.back().children.emplace(std::string(local), 0).first;
      place = ++it->second;
    }
    path_.push_back({std::string(local), place, {}});
  }

  void coded(const Attributes& a, const Open& node) {
    const int n = ++count_;
    // A section holding coded elements (besides the code that names it) is
    // structured: its narrative renders them.
    const bool names_section = node.section >= 0 && sections_[static_cast<std::size_t>(node.section)].entry == n;
    for (int s = names_section ? -1 : node.section, depth = 0; s >= 0 && depth < 64;
         s = sections_[static_cast<std::size_t>(s)].parent, ++depth)
      ++sections_[static_cast<std::size_t>(s)].coded;
    // A negated statement ("no known allergies") asserts that something is
    // absent: never a finding.
    if (node.negated) return;
    Pending p;
    p.entry.n = n;
    p.entry.code = a.code;
    p.entry.code_system = a.code_system;
    p.entry.name = text::trim_utf8(a.display_name);
    // A system a vendor names rather than identifies ("ICD-10", or its own
    // identifier with codeSystemName="ICD-10-CM") is taken as that system
    // when its codes check out.
    if (code_system_of(a.code_system) == CodeSystem::kOther)
      if (const std::string_view oid = oid_by_name(a.code_system, a.code_system_name); !oid.empty()) {
        p.entry.code_system = std::string(oid);
        p.entry.listed_only = true;
      }
    const CodeSystem sys = code_system_of(p.entry.code_system);
    p.diagnosis_system = sys == CodeSystem::kIcd10 || sys == CodeSystem::kIcd9Cm;
    p.concept_id = node.concept_id;
    p.section = node.section;
    if (paths_) {
      for (const PathStep& s : path_)
        p.entry.path += "/" + s.name + (s.place > 1 ? "[" + std::to_string(s.place) + "]" : "");
      p.entry.line = static_cast<int>(XML_GetCurrentLineNumber(parser));
    }
    pending_.push_back(std::move(p));
    if (!open_.empty()) open_.back().waiting.push_back(pending_.size() - 1);
  }

  std::string narrative(const NameText& t) const {
    if (!t.ref.empty())
      if (const auto it = narrative_ids_.find(t.ref); it != narrative_ids_.end()) {
        std::string name = cda::clean_name(narrative_text_[it->second]);
        if (!name.empty()) return name;
      }
    return cda::clean_name(t.text);
  }

  // A concept's own original text; a translation's, the concept it
  // translates; a value's, its observation's text.
  std::string name_of_concept(int c) const {
    for (int depth = 0; c >= 0 && depth < 8; ++depth) {
      const Concept& k = concepts_[static_cast<std::size_t>(c)];
      if (depth > 0) {
        std::string own = text::trim_utf8(k.display);
        if (!own.empty()) return own;
      }
      std::string name = narrative(k.original);
      if (!name.empty()) return name;
      if (k.parent < 0 && k.is_value && k.observation >= 0)
        return narrative(observations_[static_cast<std::size_t>(k.observation)].text);
      c = k.parent;
    }
    return {};
  }

  bool is_diagnosis(int c) const {
    if (c < 0) return false;
    const Concept& k = concepts_[static_cast<std::size_t>(c)];
    if (!k.is_value || k.observation < 0) return false;
    const ObservationState& o = observations_[static_cast<std::size_t>(k.observation)];
    // The nearest section that says what it holds decides.
    cda::SectionKind kind = cda::SectionKind::kUnknown;
    for (int s = o.section; s >= 0 && kind == cda::SectionKind::kUnknown;
         s = sections_[static_cast<std::size_t>(s)].parent)
      kind = sections_[static_cast<std::size_t>(s)].kind();
    return cda::value_is_diagnosis(o.kind, kind);
  }

  // A section's narrative that may be a note (a dictated summary, an
  // impression in paragraphs): gathered unless the section holds what is no
  // diagnosis (medications, results, allergies and their kind).
  void gather_note(Open& node) {
    const Section& s = sections_[static_cast<std::size_t>(node.section)];
    if (s.kind() == cda::SectionKind::kNotDiagnoses) return;
    node.note_root = noting_ = true;
    notes_.push_back({node.section, cda::NarrativeKind::kNone, {}});
  }

  // The narratives that are notes, read as the lines of a note are: those of
  // sections with no coded element and no table, whose words are the
  // document's only record of what they say. Each section's title heads its
  // lines, as a note's heading would; they are numbered together, "line n"
  // of the document's notes, dated by the document.
  void read_notes() {
    std::vector<std::u32string> texts;
    for (const Narrative& n : notes_) {
      const Section& s = sections_[static_cast<std::size_t>(n.section)];
      if (s.coded > 0 || s.table || n.lines.empty()) continue;
      if (!text::trim_utf8(s.title).empty())
        texts.push_back(text::decode_lenient_keep_bom(text::trim_utf8(s.title) + ":"));
      for (const cda::NarrativeLine& l : n.lines) texts.push_back(text::decode_lenient_keep_bom(l.text));
      texts.emplace_back();
    }
    if (texts.empty()) return;
    scan::Lines lines(texts.begin(), texts.end());
    sink_.governing_date(document_date_);
    sink_.lines({.lines = std::move(lines)});
    sink_.governing_date({});
  }

  void gather_narrative(Open& node) {
    const Section& s = sections_[static_cast<std::size_t>(node.section)];
    const cda::NarrativeKind kind = cda::narrative_kind(s.loinc, s.title);
    if (kind == cda::NarrativeKind::kNone) return;
    node.narrative_root = gathering_ = true;
    narratives_.push_back({node.section, kind, {}});
  }

  // Letters and digits, lower-cased, in words: how a narrative item and a
  // coded entry are told to name the same diagnosis.
  static std::string same_name(std::string_view name) {
    std::string out;
    for (char c : cda::clean_name(name)) {
      const bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80);
      if (!word) {
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
        continue;
      }
      out.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  // A listed coded entry's name, known in its section and in the sections
  // around it (a few levels up: a hostile nesting costs no more).
  void note_coded(int section, const std::string& name) {
    if (name.empty()) return;
    for (int depth = 0; section >= 0 && depth < 64;
         ++depth, section = sections_[static_cast<std::size_t>(section)].parent)
      coded_names_.insert({section, name});
  }

  // Whether a section's coded entries, or its title, already name `name`.
  bool known_in(const Narrative& n, const std::string& name) const {
    if (name.empty() || name == same_name(sections_[static_cast<std::size_t>(n.section)].title)) return true;
    return coded_names_.count({n.section, name}) > 0;
  }

  // The narrative of each section that lists diagnoses, read with the wider
  // reading's list rules, its names placed at the section's code, dated by the
  // document. An item a coded entry of the section already gave, and the
  // section's title repeated, are not listed again; codes a line restates
  // ("(ICD-9-CM 780.54)") are no part of a name.
  void read_narratives() {
    for (const Narrative& n : narratives_) {
      const Section& s = sections_[static_cast<std::size_t>(n.section)];
      const core::Location where =
          s.entry > 0 ? core::Location{core::LocKind::kEntry, s.entry} : core::Location{core::LocKind::kFile, 0};
      std::vector<std::u32string> texts;
      std::vector<bool> items;
      for (const cda::NarrativeLine& l : n.lines) {
        const std::string name = cda::clean_name(l.text);
        if (known_in(n, same_name(name))) continue;
        texts.push_back(text::decode_lenient_keep_bom(name));
        items.push_back(l.item);
      }
      std::vector<scan::ListedLine> lines;
      for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back({texts[i], items[i]});
      ListedSection section;
      section.lines = lines;
      section.where = where;
      section.conclusion = n.kind == cda::NarrativeKind::kConclusion;
      section.already_coded = [&](std::string_view name) { return known_in(n, same_name(name)); };
      section.document_date = document_date_;
      sink_.listed_section(section);
    }
  }

  // A body that is not XML, read by the reader of its kind; its findings
  // without a date of their own take the document's.
  void read_body(const Source& source, const ReadContext& ctx) {
    if (!body_seen_) {
      // A document that only describes another (a VLER "Preview") holds nothing to read.
      if (!described_format_.empty() && root_ != "ClinicalDocument")
        sink_.note({core::NoteKind::kNoBody, {}, 0, text::trim_utf8(described_format_)});
      return;
    }
    if (!body_reference_.empty() && text::trim_utf8(body_).empty()) {
      sink_.note({core::NoteKind::kNoBody, {}, 0, body_type_ + ", kept in " + body_reference_});
      return;
    }
    const Format* format = format_of_media_type(body_type_);
    if (!format || ctx.embedded_depth >= EMBEDDED_DEPTH) {
      sink_.note({core::NoteKind::kEmbeddedUnread, {}, 0, body_type_});
      return;
    }
    std::string bytes = body_base64_ ? decode_base64(body_) : std::move(body_);
    std::string().swap(body_);
    if (body_base64_ && bytes.empty()) throw core::ReadError("the embedded document is not valid base64");
    ReadContext inner = ctx;
    inner.embedded_depth = ctx.embedded_depth + 1;
    const Source embedded = Source::memory(source.name() + " (embedded " + body_type_ + ")", std::move(bytes));
    // Its findings without a date of their own take the document's.
    sink_.governing_date(document_date_);
    format->read(embedded, inner, sink_);
    sink_.governing_date({});
  }

  static std::size_t budget_mb(const Source& source, const ReadContext& ctx) {
    return static_cast<std::size_t>(ctx.embedded_depth == 0 ? expansion_budget(source) >> 20 : 0);
  }

  BlockSink& sink_;
  bool paths_;
  bool all_;
  bool wide_;
  std::int64_t& left_;
  bool over_ = false;
  bool gathering_ = false;  // inside a narrative the wider reading reads
  bool noting_ = false;     // inside a narrative that may be a note
  cda::NarrativeLines note_text_;
  std::vector<Narrative> notes_;
  cda::NarrativeLines narrative_;
  std::vector<Narrative> narratives_;
  std::set<std::pair<int, std::string>> coded_names_;  // listed coded entries: section, name as same_name gives it
  std::vector<Open> open_;
  std::vector<PathStep> path_;
  std::vector<Pending> pending_;
  std::vector<Concept> concepts_;
  std::vector<ObservationState> observations_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> narrative_ids_;
  std::vector<std::string> narrative_text_;
  std::size_t narrative_bytes_ = 0;
  int active_ids_ = 0;
  std::string root_, document_date_;
  bool body_seen_ = false, body_base64_ = false;
  std::string body_, body_type_, body_reference_, described_format_;
  int count_ = 0;
};

// External entities and DTDs are never fetched or read.
int refuse_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  return XML_STATUS_ERROR;
}

// An entity that the document does not declare is not well-formed, also when
// the document names an external DTD that might have declared it.
template <typename Handler>
void refuse_skipped(void* ud, const XML_Char*, int) {
  XML_StopParser(static_cast<Handler*>(ud)->parser, XML_FALSE);
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// Streams the document through `elements` (start(name, atts), end(), and a
// `parser` member); a handler that has what it wants sets `done` and stops
// the parser.
// Returns false when `ctx` said to stop before the document's end.
template <typename Handler>
bool parse(const Source& source, Handler& elements, const ReadContext& ctx) {
  // UTF-32, and UTF-16 without a mark, are beyond the parser: such a document
  // is handed over as UTF-8, which overrides what it declares.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(nullptr, &std::fclose);
  // Pieces double in size up to a cap: the parser reads a token that spans
  // pieces again from its start with each new piece, so a token of hundreds
  // of megabytes (one attribute) fed in small pieces costs the square of its
  // size.
  constexpr std::size_t FIRST_PIECE = 1 << 16, LARGEST_PIECE = 64 << 20;
  // The parser holds a tag whole before it hands it over, several times its
  // size while it works on it: a tag this long (one attribute of tens of
  // megabytes) is no record's.
  constexpr std::size_t TAG_LIMIT = 32 << 20;
  std::size_t fed = 0;
  std::vector<char> buf(FIRST_PIECE);
  std::size_t n = 0;
  std::string_view first_piece = source.bytes();
  if (!source.in_memory()) {
    f.reset(core::sys::open(source.path(), "rb"));
    if (!f) throw core::ReadError(std::string("cannot open the file: ") + std::strerror(errno));
    n = std::fread(buf.data(), 1, buf.size(), f.get());
    first_piece = std::string_view(buf.data(), n);
  }
  const bool transcode = text::sniff(first_piece.substr(0, text::SNIFF_BYTES)).encoding != text::Encoding::kUtf8;
  text::Decoder decoder;
  std::string utf8;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(transcode ? "UTF-8" : nullptr, '|'));
  elements.parser = parser.get();
  XML_SetUserData(parser.get(), &elements);
  XML_SetElementHandler(
      parser.get(),
      [](void* ud, const XML_Char* name, const XML_Char** atts) { static_cast<Handler*>(ud)->start(name, atts); },
      [](void* ud, const XML_Char* name) { static_cast<Handler*>(ud)->end(local_name(name)); });
  XML_SetCharacterDataHandler(parser.get(), [](void* ud, const XML_Char* s, int len) {
    static_cast<Handler*>(ud)->characters(std::string_view(s, static_cast<std::size_t>(len)));
  });
  XML_SetExternalEntityRefHandler(parser.get(), refuse_external);
  XML_SetSkippedEntityHandler(parser.get(), refuse_skipped<Handler>);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // Returns false once the handler has what it wants.
  const auto feed = [&](std::string_view piece, bool last) {
    if (transcode) {
      utf8.clear();
      decoder.feed_utf8(piece, utf8, last);
      piece = utf8;
    }
    // Expat takes at most INT_MAX bytes a call.
    constexpr std::size_t STEP = 1 << 30;
    do {
      const std::string_view part = piece.substr(0, STEP);
      piece.remove_prefix(part.size());
      const bool final_part = last && piece.empty();
      fed += part.size();
      if (XML_Parse(parser.get(), part.data(), static_cast<int>(part.size()), final_part) == XML_STATUS_ERROR) {
        if (elements.done) return false;
        const XML_Error code = XML_GetErrorCode(parser.get());
        const std::string what =
            code == XML_ERROR_ABORTED ? "reference to an undeclared entity" : XML_ErrorString(code);
        throw core::ReadError("not well-formed XML: " + what + ": line " +
                              std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                              std::to_string(XML_GetCurrentColumnNumber(parser.get())));
      }
    } while (!piece.empty());
    return true;
  };
  const auto check_tag = [&] {
    // Bytes since the parser last reported anything: the tag it still holds.
    const XML_Index at = std::max<XML_Index>(XML_GetCurrentByteIndex(parser.get()), 0);
    if (fed - static_cast<std::size_t>(at) > TAG_LIMIT)
      throw core::ReadError("the XML holds one tag longer than " + std::to_string(TAG_LIMIT >> 20) +
                            " MB (an attribute of that size), which no record does; it was not read");
  };
  if (source.in_memory()) {
    // In pieces as a file is, so that the stop, the file's time and the tag
    // limit hold for an embedded document too.
    std::string_view rest = first_piece;
    for (std::size_t size = FIRST_PIECE;; size = std::min(size * 2, LARGEST_PIECE)) {
      const std::string_view piece = rest.substr(0, size);
      rest.remove_prefix(piece.size());
      if (!feed(piece, rest.empty()) || rest.empty()) return true;
      if (ctx.stopped()) return false;
      check_tag();
    }
  }
  for (bool first = true;; first = false) {
    if (!first) {
      if (ctx.stopped()) return false;
      if (buf.size() < LARGEST_PIECE) buf.resize(buf.size() * 2);
      n = std::fread(buf.data(), 1, buf.size(), f.get());
    }
    const bool last = n < buf.size();
    if (!feed(std::string_view(buf.data(), n), last) || last) break;
    check_tag();
  }
  return true;
}

}  // namespace

void read_cda_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink) {
  sink.set_grain(core::Grain::kFile);
  // The outermost document sets the budget its embedded documents share.
  ReadContext own = ctx;
  std::int64_t budget = 0;
  if (!own.expansion_left) {
    budget = expansion_budget(source);
    own.expansion_left = &budget;
  }
  CodedElements elements(sink, own.all_coded, own.wide_headings, *own.expansion_left);
  // What was read before a stop is listed as far as it goes.
  if (!parse(source, elements, own)) sink.stopped();
  elements.finish(source, own);
}

// A clinical document: its root element, with or without a namespace prefix.
bool is_clinical_document(std::string_view head) {
  for (std::size_t at = head.find("ClinicalDocument"); at != std::string_view::npos;
       at = head.find("ClinicalDocument", at + 1)) {
    std::size_t b = at;
    while (b > 0 && head[b - 1] != '<' && head[b - 1] != ':' && head[b - 1] != '/' && head[b - 1] != ' ' &&
           head[b - 1] != '>')
      --b;
    if (b > 0 && head[b - 1] == '<') return true;
    if (b > 0 && head[b - 1] == ':') {
      std::size_t p = b - 1;
      while (p > 0 && head[p - 1] != '<' && head[p - 1] != ' ' && head[p - 1] != '>' && head[p - 1] != '/') --p;
      if (p > 0 && head[p - 1] == '<') return true;
    }
  }
  return false;
}

namespace {
constexpr std::string_view CDA_EXTENSIONS[] = {".xml"};
constexpr std::string_view CDA_MEDIA_TYPES[] = {"text/xml", "application/xml", "application/hl7-cda+xml"};
}  // namespace

extern const Format CDA_FORMAT{"clinical XML",       CDA_EXTENSIONS,  CDA_MEDIA_TYPES,
                               is_clinical_document, read_cda_blocks, EvidenceForm::kBlocks};

}  // namespace icd::readers
