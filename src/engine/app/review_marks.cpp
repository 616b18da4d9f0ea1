/*
 * Keeps the marks in a sorted map and carries them to and from a JSON file. `load` takes the whole
 * file or none of it; `set`, `remove` and `clear` change memory only, and `save` writes the full
 * list back. A mark is found again only when mark_key builds the same key from the file's hash and
 * the row. A file that failed to parse is remembered in `set_aside_`, which makes the next `save`
 * rename it before writing.
 */
#include "app/review_marks.h"

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/system.h"

namespace icd::app {
namespace {

using Json = nlohmann::json;

// In the order of core::LocKind's values: kind_name indexes by the value and kind_of casts the
// index back. The names are also stored in saved files, so changing one makes existing files fail
// to parse.
const char* const KIND_NAMES[] = {"page", "line", "paragraph", "entry", "file"};

std::string kind_name(core::LocKind k) { return KIND_NAMES[static_cast<int>(k)]; }

std::optional<core::LocKind> kind_of(const std::string& name) {
  for (int i = 0; i < 5; ++i)
    if (name == KIND_NAMES[i]) return static_cast<core::LocKind>(i);
  return std::nullopt;
}

// These strings must stay equal to those of verdict_text, which `save` writes.
std::optional<Verdict> verdict_of(const std::string& s) {
  if (s == "checked") return Verdict::kChecked;
  if (s == "not a diagnosis") return Verdict::kNotDiagnosis;
  return std::nullopt;
}

// The marks of a parsed file; throws std::runtime_error naming what is wrong.
std::map<MarkKey, ReviewMark> parse(const std::string& text) {
  const Json doc = Json::parse(text);
  if (!doc.is_object() || doc.value("format", "") != "icd-extract review marks" || !doc["marks"].is_array())
    throw std::runtime_error("it is not a review marks file");
  std::map<MarkKey, ReviewMark> out;
  for (const Json& m : doc["marks"]) {
    const auto kind = kind_of(m.at("kind").get<std::string>());
    const auto verdict = verdict_of(m.at("mark").get<std::string>());
    // One unknown name rejects the whole file. Skipping the mark instead would let the next save
    // drop it from disk.
    if (!kind || !verdict) throw std::runtime_error("a mark has an unknown place or verdict");
    MarkKey key{m.at("file_sha256").get<std::string>(), {*kind, m.at("n").get<int>()}, m.at("what").get<std::string>()};
    // When a key is repeated in the file, the last entry wins.
    out[std::move(key)] = {*verdict, m.value("note", "")};
  }
  return out;
}

// A free name beside `path` for a file that is set aside.
std::string aside_name(const std::string& path) {
  // For "m.json" this tries "m.json.unreadable", then "m.json.unreadable-2" and so on, so files
  // set aside before are not overwritten.
  for (int i = 1;; ++i) {
    const std::string p = path + ".unreadable" + (i > 1 ? "-" + std::to_string(i) : "");
    if (!core::sys::exists(p)) return p;
  }
}

}  // namespace

std::string verdict_text(Verdict v) { return v == Verdict::kChecked ? "checked" : "not a diagnosis"; }

MarkKey mark_key(const std::string& content, const core::Row& row) {
  // The condition is the whole `||`: a kNamed row is keyed by its description even if it has a
  // code.
  return {content, row.loc, row.sys == core::System::kNamed || row.code.empty() ? row.desc : row.code};
}

std::string review_text(const ReviewMark* mark) {
  if (!mark) return {};
  return verdict_text(mark->verdict) + (mark->note.empty() ? "" : ": " + mark->note);
}

std::string content_hash(const std::string& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  core::read_file_pieces(
      path, [&](std::string_view piece, bool) { EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()); });
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  static const char* const hex = "0123456789abcdef";
  std::string out;
  // The high half of each byte comes first: 0xAF gives "af", and the 32 bytes give 64 characters.
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

ReviewMarks ReviewMarks::load(const std::string& path) {
  ReviewMarks m;
  m.path_ = path;
  std::error_code ec;
  if (!std::filesystem::exists(core::sys::path(path), ec)) return m;
  try {
    // `marks_` is assigned only once parse has returned, so a failure halfway leaves it empty.
    m.marks_ = parse(core::read_file(path));
  } catch (const std::exception& e) {
    m.set_aside_ = true;
    m.problem_ = "Your review marks in " + path + " could not be read (" + e.what() +
                 "). The file is kept as it is; marks made now are saved in a new one.";
  }
  return m;
}

// The pointer refers to the map's own entry: it stays valid while other marks are added, but not
// after this one is removed or cleared.
const ReviewMark* ReviewMarks::find(const MarkKey& key) const {
  const auto it = marks_.find(key);
  return it == marks_.end() ? nullptr : &it->second;
}

void ReviewMarks::set(const MarkKey& key, ReviewMark mark) {
  // The size is in bytes: 150 two-byte letters make 300 and are refused. The test comes first, so
  // a refused note leaves the earlier mark in place.
  if (mark.note.size() > NOTE_LIMIT)
    throw std::invalid_argument("a note holds at most " + std::to_string(NOTE_LIMIT) + " characters");
  marks_[key] = std::move(mark);
}

void ReviewMarks::remove(const MarkKey& key) { marks_.erase(key); }

void ReviewMarks::save() {
  Json list = Json::array();
  for (const auto& [key, mark] : marks_) {
    Json m = {{"file_sha256", key.content},
              {"kind", kind_name(key.loc.kind)},
              {"n", key.loc.n},
              {"what", key.what},
              {"mark", verdict_text(mark.verdict)}};
    if (!mark.note.empty()) m["note"] = mark.note;
    list.push_back(std::move(m));
  }
  const Json doc = {{"format", "icd-extract review marks"}, {"version", 1}, {"marks", std::move(list)}};
  std::filesystem::create_directories(core::sys::path(path_).parent_path());
  if (set_aside_) {
    const std::string aside = aside_name(path_);
    std::error_code ec;
    std::filesystem::rename(core::sys::path(path_), core::sys::path(aside), ec);
    // Throwing here keeps the old file from being overwritten, and the flag, still set, makes the
    // next save try the move again.
    if (ec) throw core::IoError("move aside", path_, ec.message());
    // Cleared once the file is moved; otherwise the next save would set aside the marks written
    // below.
    set_aside_ = false;
  }
  // Which findings a user questioned is theirs alone.
  core::write_private_file(path_, doc.dump(1) + "\n");
}

}  // namespace icd::app
