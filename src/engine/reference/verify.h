// What the three reference loaders share: reading a file whose manifest
// vouches for its exact bytes, and checks of parsed JSON values that refuse
// the file with a reason (a Refusal) when they fail.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reference/loaded.h"

namespace icd::reference {

namespace dom = simdjson::dom;

// Why a reference file is not used.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reference file or its manifest is not there at all.
class Absent : public Refusal {
 public:
  using Refusal::Refusal;
};

[[noreturn]] inline void refuse(const std::string& why) { throw Refusal(why); }

inline void require(bool ok, const std::string& why) {
  if (!ok) refuse(why);
}

// Runs `load` (which returns a shared_ptr<T> or throws) and turns any
// failure into a refusal: loaders never fail a run.
template <typename T, typename Load>
Loaded<T> load_or_refuse(Load&& load) {
  try {
    return {load(), {}, false};
  } catch (const Absent& r) {
    return {nullptr, r.what(), true};
  } catch (const Refusal& r) {
    return {nullptr, r.what(), false};
  } catch (const std::bad_alloc&) {
    return {nullptr, "not enough memory to load it", false};
  } catch (const std::exception& e) {
    return {nullptr, e.what(), false};
  }
}

std::string sha256_hex(std::string_view bytes);

// Reads `file` in `folder` whole and checks, before anything else is done
// with the bytes, that `manifest` beside it names the file with their
// SHA-256 (and carries `schema`, when one is given). Throws Refusal.
std::string read_vouched(const std::string& folder, std::string_view file, std::string_view manifest,
                         const char* schema = nullptr);

// Parses JSON text (UTF-8, no byte-order mark) into `parser`; the root must
// be an object. Throws Refusal.
dom::object parse_object(dom::parser& parser, std::string_view bytes);
// The same for bytes already followed by simdjson::SIMDJSON_PADDING readable
// bytes, which are then not copied.
dom::object parse_padded_object(dom::parser& parser, std::string_view padded_bytes);

// JSON value tests. Integers are numbers written without fraction or exponent;
// true and false are never integers or strings.
bool is_int(dom::element e);
std::optional<int64_t> as_int(dom::element e);
// An integer that is a count or a vote: never true or false.
int64_t count_or(dom::element e, int64_t otherwise);
std::optional<std::string_view> as_str(dom::element e);
bool str_eq(dom::element e, std::string_view want);
bool not_blank(std::string_view s);
// Present, and neither null nor the empty string.
bool has_required(dom::object o, std::initializer_list<const char*> keys);
std::optional<dom::object> object_at(dom::object o, const char* key);

// The object under `key`; refuses when it is absent or not an object.
dom::object require_object(dom::object o, const char* key);
// The object under `key`, holding every required key.
dom::object require_block(dom::object doc, const char* key, std::initializer_list<const char*> required);
// `schema` is exactly the given text and `generated` is a non-blank string.
void require_head(dom::object doc, const char* schema);
// The integer under `key` of `o` (named `where` in the reason) is n.
void require_count(dom::object o, const char* where, const char* key, std::size_t n);
// The value under `key` is exactly the integer `want`.
void require_int(dom::object o, const char* where, const char* key, int64_t want);

// Pattern checks of keys and codes (whole text).
bool is_code_key(std::string_view s);      // ^[A-TV-Z][0-9][0-9AB][0-9A-TV-Z]{0,4}$
bool is_digit_string(std::string_view s);  // non-empty, every character a Unicode digit

// 100 * num / den rounded to the nearest whole number, a half to the even one.
int64_t percent_half_even(int64_t num, int64_t den);

}  // namespace icd::reference
