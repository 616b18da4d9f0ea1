/*
 * Checks reference files against the manifests that vouch for them, and supplies the JSON and text
 * tests that loaders build on. read_vouched reads both files, hashes the reference bytes and
 * returns them only once the manifest agrees. Functions named require_ throw a Refusal carrying a
 * reason, while those named is_, as_ or object_at report failure through their return value. JSON
 * elements and objects are views into the parser that produced them, so that parser must stay
 * alive, and must not parse again, while they are in use.
 */
#include "reference/verify.h"

#include <openssl/evp.h>

#include <filesystem>

#include "core/file_io.h"
#include "core/system.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::reference {

// Each byte gives two lowercase digits, high half first, so 0x0A becomes "0a". read_vouched
// compares the text exactly, so a manifest digest written in upper case would not match.
std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

namespace {

// `name` is how the reason names the file: "it" for the reference itself.
std::string read_whole(const std::string& path, std::string_view name) {
  // The error_code overload returns false on error instead of throwing, so a path that cannot be
  // examined is also reported as Absent. load_or_refuse sets a separate flag for that type, which
  // is why it is kept apart from the refusals below.
  std::error_code ec;
  if (!std::filesystem::exists(core::sys::path(path), ec))
    throw Absent(std::string(name) + " is not beside the program");
  require(std::filesystem::is_regular_file(core::sys::path(path), ec), std::string(name) + " is not a regular file");
  try {
    return core::read_file(path);
  } catch (const std::exception& e) {
    throw Refusal(std::string(name) + " cannot be read: " + e.what());
  }
}

}  // namespace

namespace {

dom::object parse_root(dom::parser& parser, std::string_view bytes, bool padded) {
  require(bytes.substr(0, 3) != "\xEF\xBB\xBF", "it begins with a byte-order mark");
  dom::element root;
  // The last argument asks simdjson to copy the input into a padded buffer of its own. It may be
  // false only when the caller really has the padding, because the parser reads past the end of
  // the text.
  const auto err = parser.parse(bytes.data(), bytes.size(), !padded).get(root);
  require(err == simdjson::SUCCESS, std::string("it is not valid JSON (") + simdjson::error_message(err) + ")");
  dom::object o;
  require(root.get(o) == simdjson::SUCCESS, "it is not a JSON object");
  return o;
}

}  // namespace

dom::object parse_object(dom::parser& parser, std::string_view bytes) { return parse_root(parser, bytes, false); }

dom::object parse_padded_object(dom::parser& parser, std::string_view padded_bytes) {
  return parse_root(parser, padded_bytes, true);
}

std::string read_vouched(const std::string& folder, std::string_view file, std::string_view manifest,
                         const char* schema) {
  namespace fs = std::filesystem;
  std::string bytes = read_whole(core::sys::join(folder, file), "it");
  // The digest covers the bytes as stored on disk, so for a compressed file it is that of the
  // compressed form.
  const std::string digest = sha256_hex(bytes);
  const std::string m = read_whole(core::sys::join(folder, manifest), manifest);
  const std::string in_manifest = " in " + std::string(manifest);
  // This parser dies with the function, so no view into the manifest may be returned; only the
  // reference bytes leave.
  dom::parser parser;
  dom::object doc;
  // In parse_root's messages "it" would be taken for the reference file, so the reason is thrown
  // again with the manifest's name in front.
  try {
    doc = parse_object(parser, m);
  } catch (const Refusal& r) {
    throw Refusal(std::string(manifest) + ": " + r.what());
  }
  if (schema) {
    dom::element s;
    require(doc.at_key("schema").get(s) == simdjson::SUCCESS && str_eq(s, schema),
            "the schema" + in_manifest + " is not " + schema);
  }
  dom::object art;
  require(doc.at_key("artifact").get(art) == simdjson::SUCCESS, "no artifact" + in_manifest);
  dom::element name, sha;
  // The name must equal `file` without its folder, so a manifest written for another file is
  // refused even before the digests are compared.
  require(art.at_key("name").get(name) == simdjson::SUCCESS && str_eq(name, file),
          "the artifact" + in_manifest + " is not " + std::string(file));
  require(art.at_key("sha256").get(sha) == simdjson::SUCCESS && str_eq(sha, digest),
          "its SHA-256 is not the one" + in_manifest);
  return bytes;
}

bool is_int(dom::element e) {
  const auto t = e.type();
  return t == dom::element_type::INT64 || t == dom::element_type::UINT64;
}

std::optional<int64_t> as_int(dom::element e) {
  int64_t v;
  if (e.type() == dom::element_type::INT64 && e.get(v) == simdjson::SUCCESS) return v;
  uint64_t u;
  // The bound keeps the cast from turning negative: 9223372036854775808 gives nullopt here,
  // although is_int accepts it.
  if (e.type() == dom::element_type::UINT64 && e.get(u) == simdjson::SUCCESS && u <= INT64_MAX)
    return static_cast<int64_t>(u);
  return std::nullopt;
}

int64_t count_or(dom::element e, int64_t otherwise) {
  if (e.is_bool()) return otherwise;
  // A fraction such as 2.0, a string, null or an integer above INT64_MAX also gives `otherwise`.
  return as_int(e).value_or(otherwise);
}

std::optional<std::string_view> as_str(dom::element e) {
  std::string_view s;
  if (e.type() == dom::element_type::STRING && e.get(s) == simdjson::SUCCESS) return s;
  return std::nullopt;
}

bool str_eq(dom::element e, std::string_view want) {
  const auto s = as_str(e);
  return s && *s == want;
}

bool not_blank(std::string_view s) { return !text::is_blank(text::decode_lenient_keep_bom(s)); }

bool has_required(dom::object o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    dom::element v;
    if (o.at_key(k).get(v) != simdjson::SUCCESS) return false;
    if (v.is_null()) return false;
    // Only null and "" are turned away by value: 0, false, an empty array and a string of spaces
    // all count as present.
    if (const auto s = as_str(v); s && s->empty()) return false;
  }
  return true;
}

std::optional<dom::object> object_at(dom::object o, const char* key) {
  dom::object out;
  // An absent key and a value of another type both give nullopt, so callers cannot tell them
  // apart.
  if (o.at_key(key).get(out) != simdjson::SUCCESS) return std::nullopt;
  return out;
}

dom::object require_object(dom::object o, const char* key) {
  const auto out = object_at(o, key);
  require(out.has_value(), std::string("no object \"") + key + "\"");
  return *out;
}

dom::object require_block(dom::object doc, const char* key, std::initializer_list<const char*> required) {
  const dom::object o = require_object(doc, key);
  // The keys are tested one at a time so that the reason can name the first one lacking.
  for (const char* k : required)
    require(has_required(o, {k}), std::string("\"") + key + "\" lacks a value for \"" + k + "\"");
  return o;
}

void require_head(dom::object doc, const char* schema) {
  dom::element e;
  require(doc.at_key("schema").get(e) == simdjson::SUCCESS && str_eq(e, schema),
          std::string("its schema is not ") + schema);
  const auto g = doc.at_key("generated").get(e) == simdjson::SUCCESS ? as_str(e) : std::nullopt;
  require(g && not_blank(*g), "\"generated\" is not a non-blank text");
}

void require_count(dom::object o, const char* where, const char* key, std::size_t n) {
  dom::element e;
  const auto v = o.at_key(key).get(e) == simdjson::SUCCESS ? as_int(e) : std::nullopt;
  // Calling refuse directly builds the message only on failure; an argument to require is built on
  // every call.
  if (!v || *v != static_cast<int64_t>(n))
    refuse(std::string(where) + "." + key + " is not " + std::to_string(n) + ", the number the file holds");
}

void require_int(dom::object o, const char* where, const char* key, int64_t want) {
  dom::element e;
  const auto v = o.at_key(key).get(e) == simdjson::SUCCESS ? as_int(e) : std::nullopt;
  if (!v || *v != want) refuse(std::string(where) + "." + key + " is not " + std::to_string(want));
}

// Letters must be upper case and the dot must already be removed: "E119" and "C4A" pass, "E11.9"
// and "e119" do not.
bool is_code_key(std::string_view s) {
  if (s.size() < 3 || s.size() > 7) return false;
  auto upper_not_u = [](char c) { return c >= 'A' && c <= 'Z' && c != 'U'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!upper_not_u(s[0]) || !digit(s[1]) || !(digit(s[2]) || s[2] == 'A' || s[2] == 'B')) return false;
  for (std::size_t i = 3; i < s.size(); ++i)
    if (!digit(s[i]) && !upper_not_u(s[i])) return false;
  return true;
}

bool is_digit_string(std::string_view s) {
  if (s.empty()) return false;
  // The first pass settles pure ASCII text without decoding it, and "12a" fails at the "a". One
  // byte of 0x80 or above sends the whole text to the second pass, which tests decoded characters.
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80)
      ascii = false;
    else if (c < '0' || c > '9')
      return false;
  }
  if (ascii) return true;
  for (char32_t c : text::decode_lenient_keep_bom(s))
    if (!text::is_digit_char(c)) return false;
  return true;
}

// Expects den above zero, num not negative and 100 * num within int64_t, since division truncates
// and the correction only goes up. Comparing twice the remainder with den avoids fractions: 1 of 8
// gives q = 12 with a tie and stays 12, while 3 of 8 gives q = 37 with a tie and becomes 38.
int64_t percent_half_even(int64_t num, int64_t den) {
  const int64_t n = 100 * num;
  int64_t q = n / den;
  const int64_t r2 = 2 * (n % den);
  if (r2 > den || (r2 == den && q % 2 == 1)) ++q;
  return q;
}

}  // namespace icd::reference
