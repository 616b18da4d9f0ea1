// What the three reference loaders share: reading the bytes, their SHA-256,
// the detached-manifest check, and small tests of parsed JSON values.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace icd::reference {

namespace dom = simdjson::dom;

std::optional<std::string> read_bytes(const std::string& path);
std::string sha256_hex(std::string_view bytes);
bool has_bom(std::string_view bytes);

// Parses JSON text (UTF-8, no byte-order mark) into `parser`; false on any failure.
bool parse_json(dom::parser& parser, std::string_view bytes, dom::element& out);

// Reads `name` in `folder`, takes the SHA-256 of its exact bytes, and parses
// it as a JSON object; false for anything wrong.
bool read_document(const std::string& folder, const char* name, dom::parser& parser, dom::object& doc,
                   std::string& digest);

// The manifest in `folder` names `artifact` with `digest`, and, when `schema`
// is given, carries that schema.
bool manifest_agrees(const std::string& folder, const char* manifest, const char* artifact,
                     const std::string& digest, const char* schema = nullptr);

// JSON value tests. Integers are numbers written without fraction or exponent;
// true and false are never integers or strings.
bool is_int(dom::element e);
std::optional<int64_t> as_int(dom::element e);
std::optional<std::string_view> as_str(dom::element e);
bool str_eq(dom::element e, std::string_view want);
// Present, and neither null nor the empty string.
bool has_required(dom::object o, std::initializer_list<const char*> keys);
std::optional<dom::object> object_at(dom::object o, const char* key);
bool not_blank(std::string_view s);

// The count under `key` is the integer n.
bool count_is(dom::object o, const char* key, std::size_t n);
// `schema` is exactly the given text and `generated` is a non-blank string.
bool head_ok(dom::object doc, const char* schema);
// The object under `key`, when it holds every required key.
std::optional<dom::object> block(dom::object doc, const char* key, std::initializer_list<const char*> required);

// Pattern checks of keys and codes (whole text).
bool is_code_key(std::string_view s);        // ^[A-TV-Z][0-9][0-9AB][0-9A-TV-Z]{0,4}$
bool is_digit_string(std::string_view s);    // non-empty, every character a Unicode digit

// The dotted display form of a dotless code (E119 -> E11.9, E11 -> E11).
std::string dotted(std::string_view dotless_code);

// 100 * num / den rounded to the nearest whole number, a half to the even one.
int64_t percent_half_even(int64_t num, int64_t den);

}  // namespace icd::reference
