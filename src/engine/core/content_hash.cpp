/*
 * Computes SHA-256 through OpenSSL's start, update and finish steps, for bytes in memory or for a
 * file fed in piece by piece. FileDigests::of puts a cache in front of the file version, keyed by
 * the path as given and checked against size and modification time.
 */
#include "core/content_hash.h"

#include <openssl/evp.h>

#include <filesystem>
#include <memory>

#include "core/file_io.h"
#include "core/system.h"

namespace icd::core {
namespace {

using Ctx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Ctx start() {
  Ctx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  return ctx;
}

std::string finish(EVP_MD_CTX* ctx) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  // The high four bits come first: byte 0x3f becomes "3f", so 32 bytes give 64 characters.
  for (unsigned int i = 0; i < len; ++i) out += {HEX[md[i] >> 4], HEX[md[i] & 15]};
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Ctx ctx = start();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish(ctx.get());
}

std::string sha256_file(const std::string& path) {
  Ctx ctx = start();
  read_file_pieces(path,
                   [&](std::string_view piece, bool) { EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()); });
  return finish(ctx.get());
}

std::string FileDigests::of(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p = sys::path(path);
  const std::uintmax_t size = fs::file_size(p, ec);
  // A failed size query leaves ec set and skips the time query; either failure bypasses the cache,
  // both here and when storing.
  const long long time = ec ? 0 : static_cast<long long>(fs::last_write_time(p, ec).time_since_epoch().count());
  {
    std::lock_guard<std::mutex> lock(m_);
    const auto it = known_.find(path);
    if (!ec && it != known_.end() && it->second.size == size && it->second.time == time) return it->second.digest;
  }
  // Digested without the lock, so a long read does not hold up other threads; two that miss
  // together both do the work.
  std::string digest = sha256_file(path);
  if (!ec) {
    std::lock_guard<std::mutex> lock(m_);
    known_[path] = {size, time, digest};
  }
  return digest;
}

}  // namespace icd::core
