#include "reference/verify.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>

#include "run/file_io.h"
#include "scan/codes.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::reference {

std::optional<std::string> read_bytes(const std::string& path) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return read_file(path);
  } catch (...) {
    return std::nullopt;
  }
}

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

bool has_bom(std::string_view b) { return b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF"; }

bool parse_json(dom::parser& parser, std::string_view bytes, dom::element& out) {
  if (has_bom(bytes)) return false;
  const simdjson::padded_string padded(bytes);
  return parser.parse(padded).get(out) == simdjson::SUCCESS;
}

bool read_document(const std::string& folder, const char* name, dom::parser& parser, dom::object& doc,
                   std::string& digest) {
  const auto bytes = read_bytes((std::filesystem::path(folder) / name).string());
  if (!bytes) return false;
  digest = sha256_hex(*bytes);
  dom::element root;
  return parse_json(parser, *bytes, root) && root.get(doc) == simdjson::SUCCESS;
}

bool manifest_agrees(const std::string& folder, const char* manifest, const char* artifact,
                     const std::string& digest, const char* schema) {
  const auto bytes = read_bytes((std::filesystem::path(folder) / manifest).string());
  if (!bytes) return false;
  dom::parser parser;
  dom::element doc;
  if (!parse_json(parser, *bytes, doc)) return false;
  dom::object o;
  if (doc.get(o) != simdjson::SUCCESS) return false;
  if (schema) {
    dom::element s;
    if (o.at_key("schema").get(s) != simdjson::SUCCESS || !str_eq(s, schema)) return false;
  }
  dom::object art;
  if (o.at_key("artifact").get(art) != simdjson::SUCCESS) return false;
  dom::element name, sha;
  if (art.at_key("name").get(name) != simdjson::SUCCESS || art.at_key("sha256").get(sha) != simdjson::SUCCESS)
    return false;
  return str_eq(name, artifact) && str_eq(sha, digest);
}

bool is_int(dom::element e) {
  const auto t = e.type();
  return t == dom::element_type::INT64 || t == dom::element_type::UINT64;
}

std::optional<int64_t> as_int(dom::element e) {
  int64_t v;
  if (e.type() == dom::element_type::INT64 && e.get(v) == simdjson::SUCCESS) return v;
  uint64_t u;
  if (e.type() == dom::element_type::UINT64 && e.get(u) == simdjson::SUCCESS && u <= INT64_MAX)
    return static_cast<int64_t>(u);
  return std::nullopt;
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

bool has_required(dom::object o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    dom::element v;
    if (o.at_key(k).get(v) != simdjson::SUCCESS) return false;
    if (v.is_null()) return false;
    if (const auto s = as_str(v); s && s->empty()) return false;
  }
  return true;
}

std::optional<dom::object> object_at(dom::object o, const char* key) {
  dom::object out;
  if (o.at_key(key).get(out) != simdjson::SUCCESS) return std::nullopt;
  return out;
}

bool not_blank(std::string_view s) { return !text::is_blank(text::decode_lenient_keep_bom(s)); }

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
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    else if (c < '0' || c > '9') return false;
  }
  if (ascii) return true;
  for (char32_t c : text::decode_lenient_keep_bom(s))
    if (!text::is_digit_char(c)) return false;
  return true;
}

std::string dotted(std::string_view d) { return scan::dotted(d.substr(0, 3), d.size() > 3 ? d.substr(3) : ""); }

bool count_is(dom::object o, const char* key, std::size_t n) {
  dom::element e;
  if (o.at_key(key).get(e) != simdjson::SUCCESS) return false;
  const auto v = as_int(e);
  return v && *v == static_cast<int64_t>(n);
}

bool head_ok(dom::object doc, const char* schema) {
  dom::element e;
  if (doc.at_key("schema").get(e) != simdjson::SUCCESS || !str_eq(e, schema)) return false;
  if (doc.at_key("generated").get(e) != simdjson::SUCCESS) return false;
  const auto g = as_str(e);
  return g && not_blank(*g);
}

std::optional<dom::object> block(dom::object doc, const char* key, std::initializer_list<const char*> required) {
  auto o = object_at(doc, key);
  if (!o || !has_required(*o, required)) return std::nullopt;
  return o;
}

int64_t percent_half_even(int64_t num, int64_t den) {
  const int64_t n = 100 * num;
  int64_t q = n / den;
  const int64_t r2 = 2 * (n % den);
  if (r2 > den || (r2 == den && q % 2 == 1)) ++q;
  return q;
}

}  // namespace icd::reference
