// The list of formats, and finding a document's format in it.
#include "readers/format.h"

#include <array>

#include "core/system.h"

namespace icd::readers {

// A const at namespace scope is local to its file unless declared extern, so the definitions need
// the word too, as HTML_FORMAT's has. The table below takes only addresses and does not depend on
// when the formats are initialised.
extern const Format PDF_FORMAT;
extern const Format DOCX_FORMAT;
extern const Format BLUE_BUTTON_FORMAT;
extern const Format TEXT_FORMAT;
extern const Format HTML_FORMAT;
extern const Format CDA_FORMAT;
extern const Format FHIR_FORMAT;

namespace {

// In the order content tests are tried; a format told only by its name
// (plain text) comes after those its files may turn out to be.
constexpr const Format* FORMATS[] = {
    &PDF_FORMAT, &DOCX_FORMAT, &BLUE_BUTTON_FORMAT, &TEXT_FORMAT, &HTML_FORMAT, &CDA_FORMAT, &FHIR_FORMAT,
};

// Works without the locale and leaves bytes outside A to Z alone, so the bytes of a UTF-8 name
// stay whole.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool same_ascii_caseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

}  // namespace

std::span<const Format* const> formats() { return FORMATS; }

std::string lower_extension(std::string_view path) {
  std::string ext = core::sys::text(core::sys::path(path).extension());
  for (char& c : ext) c = lower_ascii(c);
  return ext;
}

const Format* format_of_name(std::string_view name) {
  const std::string ext = lower_extension(name);
  if (ext.empty()) return nullptr;
  // The comparison is exact, with only the name's side lowered: "SCAN.HTML" gives ".html" and
  // finds HTML_FORMAT, but an extension listed in upper case would never match.
  for (const Format* f : FORMATS)
    if (!f->content_only)
      for (std::string_view e : f->extensions)
        if (e == ext) return f;
  return nullptr;
}

Recognised recognise_head(std::string_view head, std::string_view name) {
  Recognised r;
  r.by_name = format_of_name(name);
  // The first test to accept the head wins, so the table's order settles a head that two tests
  // would take. A format with no test, such as HTML_FORMAT, is passed over here and can only come
  // from the name.
  for (const Format* f : FORMATS)
    if (f->recognises && f->recognises(head)) {
      r.format = f;
      return r;
    }
  r.format = r.by_name;
  return r;
}

Recognised recognise(const Source& source, std::string_view name) {
  // When the source gives no head, the tests see an empty one and the name can still decide.
  return recognise_head(source.head(HEAD_BYTES).value_or(std::string()), name);
}

const Format* format_of_media_type(std::string_view media_type) {
  // Parameters ("text/plain; charset=utf-8") do not change the kind.
  const auto semicolon = media_type.find(';');
  if (semicolon != std::string_view::npos) media_type = media_type.substr(0, semicolon);
  while (!media_type.empty() && media_type.back() == ' ') media_type.remove_suffix(1);
  // Formats told by content only count here too, unlike in format_of_name.
  for (const Format* f : FORMATS)
    for (std::string_view m : f->media_types)
      if (same_ascii_caseless(m, media_type)) return f;
  return nullptr;
}

std::string supported_extensions(std::string_view separator, std::string_view prefix) {
  std::string out;
  for (const Format* f : FORMATS)
    for (std::string_view e : f->extensions) {
      if (f->content_only) continue;
      if (!out.empty()) out += separator;
      out += prefix;
      out += e;
    }
  return out;
}

}  // namespace icd::readers
