/*
 * Keeps one file per page, named by its key: a header line with a digest, then a JSON body. load()
 * checks size, tag, digest and the key inside the body before it returns anything, and deletes a
 * file that fails. store() writes under a temporary name and renames it, so a half-written entry
 * never stands under its key. Last write times serve as times of use: load() refreshes them and
 * trim() deletes from the oldest. A successful store() also sets the flag that trim_if_grown()
 * consumes.
 */
#include "readers/ocr_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "core/content_hash.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "core/system.h"

namespace icd::readers {
namespace fs = std::filesystem;
namespace {

// The first line of an entry: this tag, then the SHA-256 of the rest. Entries
// of version 1 did not keep where each word stands in the text: they are
// read again.
constexpr std::string_view TAG = "icd-ocr-cache 2 ";
// Serves both as the length of the digest in the header and as the length of an entry's file name.
constexpr std::size_t DIGEST_CHARS = 64;
// No page's words come near this; a larger file is not an entry.
constexpr std::size_t MOST_ENTRY_BYTES = 64u << 20;

// A temporary file fails this test by length: a key followed by ".part123" has 72 characters, not
// 64. So trim() neither counts nor deletes a file that may still be being written.
bool is_entry_name(const std::string& name) {
  return name.size() == DIGEST_CHARS &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Each word is an array without field names, so the order here must match the indices 0 to 7 in
// page_of(). A change of order or meaning needs a new TAG, or old entries would be misread.
std::string body_of(const std::string& key, const CachedPage& page) {
  nlohmann::json words = nlohmann::json::array();
  for (const OcrWord& w : page.words) words.push_back({w.text, w.x0, w.y0, w.x1, w.y1, w.line, w.confidence, w.begin});
  return nlohmann::json{{"key", key}, {"blank", page.blank}, {"text", page.text}, {"words", words}}.dump();
}

// Throws on anything that is not an entry for `key`.
CachedPage page_of(const std::string& key, std::string_view body) {
  const nlohmann::json j = nlohmann::json::parse(body);
  // The digest only shows that the body is intact; this catches an intact entry that stands under
  // another page's name.
  if (j.at("key").get<std::string>() != key) throw std::runtime_error("another page's entry");
  CachedPage page;
  page.blank = j.at("blank").get<bool>();
  page.text = j.at("text").get<std::string>();
  for (const nlohmann::json& w : j.at("words")) {
    OcrWord word;
    word.text = w.at(0).get<std::string>();
    word.x0 = w.at(1).get<int>();
    word.y0 = w.at(2).get<int>();
    word.x1 = w.at(3).get<int>();
    word.y1 = w.at(4).get<int>();
    word.line = w.at(5).get<int>();
    word.confidence = w.at(6).get<float>();
    word.begin = w.at(7).get<long>();
    page.words.push_back(std::move(word));
  }
  return page;
}

}  // namespace

OcrCache::OcrCache(std::string dir, std::uint64_t limit) : dir_(std::move(dir)), limit_(limit) {}

std::string OcrCache::key(const std::string& file_digest, int page, int dpi, const std::string& recipe) {
  // The line feeds keep neighbouring numbers apart: without them page 1 at 1200 dpi and page 11 at
  // 200 dpi would both give "11200".
  return core::sha256_hex(file_digest + "\n" + std::to_string(page) + "\n" + std::to_string(dpi) + "\n" + recipe);
}

std::optional<CachedPage> OcrCache::load(const std::string& key) const {
  const std::string path = core::sys::join(dir_, key);
  std::error_code ec;
  const auto size = fs::file_size(core::sys::path(path), ec);
  // A page not yet stored ends here as an ordinary miss, with nothing to remove.
  if (ec) return std::nullopt;
  try {
    // Tested before the read, so an oversized file is never brought into memory.
    if (size > MOST_ENTRY_BYTES) throw std::runtime_error("not an entry");
    const std::string bytes = core::read_file(path);
    const std::string_view all = bytes;
    // 16 characters of tag, 64 of digest and the line feed make 81, so the line feed is at index
    // 80. The length test comes first in the condition below and keeps that index in range.
    const std::size_t head = TAG.size() + DIGEST_CHARS + 1;
    if (all.size() < head || all.substr(0, TAG.size()) != TAG || all[head - 1] != '\n')
      throw std::runtime_error("not an entry");
    const std::string_view body = all.substr(head);
    if (core::sha256_hex(body) != all.substr(TAG.size(), DIGEST_CHARS)) throw std::runtime_error("damaged");
    CachedPage page = page_of(key, body);
    fs::last_write_time(core::sys::path(path), fs::file_time_type::clock::now(), ec);  // used now: dropped last
    return page;
  } catch (const std::exception&) {
    fs::remove(core::sys::path(path), ec);
    return std::nullopt;
  }
}

void OcrCache::store(const std::string& key, const CachedPage& page) const {
  std::string entry;
  try {
    const std::string body = body_of(key, page);
    entry = std::string(TAG) + core::sha256_hex(body) + "\n" + body;
  } catch (const std::exception&) {
    return;  // text the engine gave that is not UTF-8: read again next time
  }
  if (!core::sys::make_private_dir(dir_)) return;
  const std::string path = core::sys::join(dir_, key);
  // The random suffix keeps apart two threads or processes storing the same page at once.
  const std::string temp = path + ".part" + std::to_string(std::random_device{}());
  std::FILE* f = core::sys::create_new(temp);
  if (!f) return;
  const bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
  // No flush to the disk: an entry lost in a crash is only read again.
  if (std::fclose(f) != 0 || !ok || core::sys::replace(temp, path))
    core::sys::remove(temp);
  else
    grown_ = true;
}

void OcrCache::trim_if_grown() const {
  // Reading and clearing the flag in one step lets only one of several callers trim for the same
  // growth; a later store sets it again.
  if (grown_.exchange(false)) trim();
}

void OcrCache::trim() const {
  struct Entry {
    fs::file_time_type used;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  std::error_code ec;
  // increment(ec) resets `ec`, so an error on one entry, such as a file another process has just
  // deleted, skips that entry without ending the walk.
  for (fs::directory_iterator it(core::sys::path(dir_), ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_entry_name(core::sys::text(it->path().filename())) || !it->is_regular_file(ec)) continue;
    Entry e{it->last_write_time(ec), it->file_size(ec), it->path()};
    if (ec) continue;
    total += e.size;
    entries.push_back(std::move(e));
  }
  if (total <= limit_) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  // With a limit of 100 and sizes 50, 40 and 30 from oldest to newest, the total of 120 falls to
  // 70 after the first removal and the loop stops. A file that could not be removed stays in the
  // total, so the next oldest is tried.
  for (const Entry& e : entries) {
    if (total <= limit_) break;
    if (fs::remove(e.path, ec)) total -= e.size;
  }
}

std::optional<std::string> default_ocr_cache_dir() {
  const auto user = core::user_dir();
  if (!user) return std::nullopt;
  return core::sys::join(*user, OCR_CACHE_DIR_NAME);
}

std::size_t clear_ocr_cache(const std::string& dir) {
  std::size_t removed = 0;
  std::error_code ec;
  if (!fs::exists(core::sys::path(dir), ec)) return 0;
  for (fs::directory_iterator it(core::sys::path(dir), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = core::sys::text(it->path().filename());
    // Unlike trim(), this also takes temporary files left by an interrupted store(), and they
    // count in the result. Other files in the folder are left alone.
    if (!is_entry_name(name) && name.find(".part") == std::string::npos) continue;
    std::error_code rm;
    if (!fs::remove(it->path(), rm) || rm)
      throw core::IoError("remove", core::sys::text(it->path()), rm ? rm.message() : std::string("not removed"));
    ++removed;
  }
  // An error while listing also ends the loop, so it has to be told apart from a normal end here.
  if (ec) throw core::IoError("read", dir, ec.message());
  return removed;
}

}  // namespace icd::readers
