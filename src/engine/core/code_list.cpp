/*
 * Indexes a tab-separated list in place: the table holds offsets into the bytes, and codes and
 * descriptions are read from those bytes on demand. `parse` walks the lines and calls `add`, which
 * grows the table through resize_index; lookups go through find_line. Both probe linearly from the
 * same hash, so they must step alike. The loaders check for UTF-8 before parsing and hand the
 * mapped file to the list, since each view it returns points into that file.
 */
#include "core/code_list.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/errors.h"
#include "core/mapped_file.h"
#include "core/system.h"
#include "text/utf.h"

namespace icd::core {
namespace {

std::size_t hash(std::string_view code) { return std::hash<std::string_view>{}(code); }

// Where the line that starts at `from` ends: its first CR or LF.
std::size_t line_end(std::string_view b, std::size_t from) {
  std::size_t e = from;
  while (e < b.size() && b[e] != '\n' && b[e] != '\r') ++e;
  return e;
}

}  // namespace

CodeList::CodeList(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  // The entries are written out as file text and parsed back, so a code must not contain a tab,
  // and neither part a line break.
  std::string text;
  for (const auto& [code, desc] : entries) {
    text += code;
    text += '\t';
    text += desc;
    text += '\n';
  }
  *this = parse(std::move(text));
}

std::string_view CodeList::code_at(std::uint32_t line) const {
  std::size_t e = line;
  while (e < bytes_.size() && bytes_[e] != '\t' && bytes_[e] != '\n' && bytes_[e] != '\r') ++e;
  return bytes_.substr(line, e - line);
}

std::uint32_t CodeList::find_line(std::string_view code) const {
  // A default-made list has no slots, and the mask below would wrap around.
  if (slots_.empty()) return NONE;
  const std::size_t mask = slots_.size() - 1;
  // The mask replaces a modulo and needs a power of two for the slot count. The loop ends because
  // at least half the slots are empty.
  for (std::size_t i = hash(code) & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) return NONE;
    if (code_at(slot - 1) == code) return slot - 1;
  }
}

// The view returned points into the list's bytes and must not outlive their owner.
std::optional<std::string_view> CodeList::description(std::string_view code) const {
  const std::uint32_t line = find_line(code);
  if (line == NONE) return std::nullopt;
  // The matched code sits at the start of its line, so its length leads to the tab: for "E119" at
  // offset 0, the tab is at 4 and the description starts at 5.
  const std::size_t tab = line + code.size();
  if (tab >= bytes_.size() || bytes_[tab] != '\t') return std::string_view();
  return bytes_.substr(tab + 1, line_end(bytes_, tab + 1) - tab - 1);
}

void CodeList::resize_index(std::size_t slots) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(slots, 0);
  // `add` counts each code again. The new table is large enough that these calls do not resize it
  // in turn.
  size_ = 0;
  for (const std::uint32_t slot : old)
    if (slot != 0) add(slot - 1, code_at(slot - 1));
}

void CodeList::add(std::uint32_t line, std::string_view code) {
  // At most half full, so a probe ends soon.
  if ((size_ + 1) * 2 > slots_.size()) resize_index(std::max<std::size_t>(64, slots_.size() * 2));
  const std::size_t mask = slots_.size() - 1;
  // 64 slots take 32 codes; the 33rd doubles them first. The position is worked out after that,
  // because the mask changes with the size.
  std::size_t i = hash(code) & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    if (code_at(slots_[i] - 1) == code) {
      // Only the offset changes; the code is already counted in `size_`.
      slots_[i] = line + 1;  // the later line wins
      return;
    }
  }
  slots_[i] = line + 1;
  ++size_;
}

CodeList CodeList::parse(std::string_view b, std::shared_ptr<const void> owner) {
  // Offsets are stored plus one in 32 bits and NONE is reserved, so a larger text could not be
  // addressed.
  if (b.size() >= NONE) throw BadInputError(std::string(CODE_LIST_FILE) + " is too large to be the code list");
  CodeList list;
  list.owner_ = std::move(owner);
  // The table is sized from the byte count: 8,000,000 bytes give 200064, rounded up to 262144
  // slots, enough for 131072 codes before it grows.
  list.bytes_ = b;
  // About eighty bytes a line in the official file.
  list.slots_.assign(std::bit_ceil(b.size() / 40 + 64), 0);
  const std::size_t n = b.size();
  for (std::size_t i = 0; i < n;) {
    // A line ends at its first CR or LF; CR LF counts as one end.
    const void* lf = std::memchr(b.data() + i, '\n', n - i);
    std::size_t e = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b.data()) : n;
    std::size_t next = e + 1;
    if (const void* cr = std::memchr(b.data() + i, '\r', e - i)) {
      e = static_cast<std::size_t>(static_cast<const char*>(cr) - b.data());
      // In "A00\tCholera\r\nA01" the CR is at 11 and the LF at 12, so the next line starts at 13.
      // A lone CR moves on by one.
      next = e + 1 < n && b[e + 1] == '\n' ? e + 2 : e + 1;
    }
    const std::string_view line = b.substr(i, e - i);
    // Without a tab the whole line is the code; an empty line, or one that begins with a tab, is
    // skipped.
    const std::string_view code = line.substr(0, line.find('\t'));
    if (!code.empty()) list.add(static_cast<std::uint32_t>(i), code);
    i = next;
  }
  return list;
}

CodeList CodeList::parse(std::string bytes) {
  auto text = std::make_shared<const std::string>(std::move(bytes));
  // The view stays valid across the move below: only the shared pointer moves, not the string it
  // owns.
  const std::string_view view = *text;
  return parse(view, std::move(text));
}

CodeList load_codes(const std::string& folder) {
  const std::string path = sys::join(folder, CODE_LIST_FILE);
  std::error_code ec;
  // Tested before opening, so that a missing list has its own error, apart from one that cannot be
  // read.
  if (!std::filesystem::exists(sys::path(path), ec)) throw MissingCodeListError(path);
  auto file = MappedFile::open(path);
  const std::string_view bytes = file->bytes();
  const std::string err = text::utf8_error(bytes);
  if (!err.empty()) throw BadInputError(std::string(CODE_LIST_FILE) + " is not UTF-8 text (" + err + ")");
  // The list takes over the mapping; without that, its views would dangle once this function
  // returns.
  return CodeList::parse(bytes, std::move(file));
}

CodeList load_icd9_codes(const std::string& folder) {
  const std::string path = sys::join(folder, ICD9_LIST_FILE);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(sys::path(path), ec)) return {};
  try {
    auto file = MappedFile::open(path);
    const std::string_view bytes = file->bytes();
    if (!text::utf8_error(bytes).empty()) return {};
    return CodeList::parse(bytes, std::move(file));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace icd::core
