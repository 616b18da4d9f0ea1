#include "core/file_io.h"
#include "text/per_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include "core/errors.h"
#include "core/system.h"

namespace icd::core {
namespace {

IoError sys_error(const std::string& action, const std::string& path, int err) {
  return IoError(action, path, plain_system_reason(err));
}

}  // namespace

std::string plain_system_reason(int err) {
  switch (err) {
    case ENAMETOOLONG:
      return "the name is too long for the system (at most 255 bytes for one name, and the program writes a "
             "working copy under the name with about 20 bytes more); choose a shorter name";
    case EAGAIN:
      return "the system could not give the program another thread (too little memory is left, or a memory or "
             "process limit is set)";
    case ENOMEM: return "the program ran out of memory (is a memory limit set?)";
    default: return std::strerror(err);
  }
}

std::string_view read_file_into(const std::string& path, std::string& buffer) {
  std::FILE* f = sys::open(path, "rb");
  if (!f) throw sys_error("open", path, errno);
  std::size_t used = 0;
  // Room for the whole file at once when its size is known.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    std::rewind(f);
    if (size > 0 && buffer.size() < static_cast<std::size_t>(size) + 1)
      buffer.resize(static_cast<std::size_t>(size) + 1);
  }
  for (;;) {
    if (buffer.size() == used) buffer.resize(std::max<std::size_t>(buffer.size() * 2, 1 << 16));
    const std::size_t want = buffer.size() - used;
    const std::size_t n = std::fread(buffer.data() + used, 1, want, f);
    used += n;
    if (n < want) {
      if (std::ferror(f)) {
        const int err = errno ? errno : EIO;
        std::fclose(f);
        throw sys_error("read", path, err);
      }
      break;
    }
  }
  std::fclose(f);
  return std::string_view(buffer.data(), used);
}

constexpr std::size_t PIECE = 1 << 20;

std::size_t read_file_pieces(const std::string& path, const std::function<void(std::string_view, bool last)>& take) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(sys::open(path, "rb"), &std::fclose);
  if (!f) throw sys_error("open", path, errno);
  const auto size = static_cast<std::size_t>(sys::size_of(f.get()));
  // One buffer per thread for every file it reads: a fresh, zeroed megabyte
  // for each of a folder's small files cost more than reading them.
  // `take` must not read another file on this thread meanwhile.
  struct Buffer {
    std::unique_ptr<char[]> bytes{new char[PIECE]};
  };
  const std::unique_ptr<char[]>& buffer = text::per_thread<Buffer, Buffer>().bytes;
  for (;;) {
    const std::size_t n = std::fread(buffer.get(), 1, PIECE, f.get());
    if (n < PIECE && std::ferror(f.get())) throw sys_error("read", path, errno ? errno : EIO);
    const bool last = n < PIECE;
    take(std::string_view(buffer.get(), n), last);
    if (last) break;
  }
  return size;
}

std::string read_file(const std::string& path) {
  std::string buffer;
  buffer.resize(read_file_into(path, buffer).size());
  return buffer;
}

std::optional<std::string> read_head(const std::string& path, std::size_t limit) {
  std::FILE* f = sys::open(path, "rb");
  if (!f) return std::nullopt;
  std::string out(limit, '\0');
  const std::size_t n = std::fread(out.data(), 1, limit, f);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  out.resize(n);
  return out;
}

namespace {

// The temporary copies a run writes beside a file are named
// ".{name}.{pid}.XXXXXX", so a later run can tell the copies of a run that
// was killed (its process gone) from those of a run still writing.
std::string temp_prefix(const std::filesystem::path& p) { return "." + sys::text(p.filename()) + "."; }

// A new, empty file beside `path`, open for writing and private to the user;
// its name goes to `temp`.
std::FILE* create_beside(const std::string& path, std::string& temp) {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 pick{std::random_device{}()};
  const std::filesystem::path p = sys::path(path);
  const std::string stem = sys::text(p.parent_path() / (temp_prefix(p) + std::to_string(sys::process_id()) + "."));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tail(6, 'x');
    for (char& c : tail) c = LETTERS[pick() % (sizeof LETTERS - 1)];
    temp = stem + tail;
    if (std::FILE* f = sys::create_new(temp)) return f;
    if (errno != EEXIST) break;
  }
  throw sys_error("write", path, errno);
}

// The process id in a temporary copy's name ("{pid}.XXXXXX" after the
// prefix), or 0 when the rest of the name is not of that shape.
long pid_in(std::string_view rest) {
  const std::size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 6 || dot > 9) return 0;
  long pid = 0;
  for (char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

void stage_bytes(std::vector<ReplaceTogether::Staged>& staged, const std::string& path, std::string_view bytes,
                 bool private_file) {
  std::string temp;
  std::FILE* f = create_beside(path, temp);
  staged.push_back({path, temp});
  int err = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) err = errno ? errno : EIO;
  // A report the user made private, or shared, keeps its permissions; a new
  // one stays private to the user (it holds medical data).
  if (!err && !private_file && !sys::copy_permissions(f, path)) err = errno;
  if (!sys::finish(f) && !err) err = errno;
  if (err) throw sys_error("write", path, err);
}

}  // namespace

ReplaceTogether::~ReplaceTogether() {
  for (const Staged& s : staged_) sys::remove(s.temp);
}

void ReplaceTogether::stage(const std::string& path, const std::string& text, bool private_file) {
  stage_bytes(staged_, path, sys::platform_lines(text), private_file);
}

void ReplaceTogether::commit() {
  // Every copy is whole before the first is renamed: a failure up to here
  // leaves every earlier file as it was.
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    if (auto why = sys::replace(staged_[i].temp, staged_[i].path)) {
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
      throw IoError("write", staged_.front().path, *why);
    }
  }
  staged_.clear();
}

void write_file(const std::string& path, const std::string& text) {
  ReplaceTogether one;
  one.stage(path, text);
  one.commit();
}

void write_private_file(const std::string& path, const std::string& text) {
  ReplaceTogether one;
  one.stage(path, text, true);
  one.commit();
}

void write_private_bytes(const std::string& path, std::string_view bytes) {
  std::vector<ReplaceTogether::Staged> staged;
  try {
    stage_bytes(staged, path, bytes, true);
  } catch (...) {
    for (const auto& s : staged) sys::remove(s.temp);
    throw;
  }
  if (auto why = sys::replace(staged.front().temp, path)) {
    sys::remove(staged.front().temp);
    throw IoError("write", path, *why);
  }
}

std::string reserve_beside(const std::string& path) {
  std::string temp;
  std::fclose(create_beside(path, temp));
  return temp;
}

void check_writable(const std::string& path) { sys::remove(reserve_beside(path)); }

std::size_t remove_stale_copies(const std::string& path, std::string_view stem) {
  namespace fs = std::filesystem;
  const fs::path p = sys::path(path);
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const std::string start = "." + std::string(stem);
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = sys::text(it->path().filename());
    if (name.rfind(start, 0) != 0) continue;
    // ".{name}.{pid}.XXXXXX": the pid is the second-last dotted part.
    const std::size_t last = name.rfind('.');
    if (last == std::string::npos || last < 1) continue;
    const std::size_t before = name.rfind('.', last - 1);
    if (before == std::string::npos || before == 0) continue;
    const long pid = pid_in(std::string_view(name).substr(before + 1));
    std::error_code ec2;
    if (pid <= 0 || !sys::process_gone(pid) || !it->is_regular_file(ec2) || it->is_symlink(ec2)) continue;
    if (fs::remove(it->path(), ec2)) ++removed;
  }
  return removed;
}

std::string beside_report(const std::string& report, const std::string& suffix) {
  const std::filesystem::path p = sys::path(report);
  return sys::text(p.parent_path() / (sys::text(p.stem()) + suffix));
}

}  // namespace icd::core
