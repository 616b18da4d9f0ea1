// A reference loader (FUZZ_DC, FUZZ_GEM or FUZZ_SNOMED) over arbitrary
// JSON, written with a manifest that vouches for it, so the parsing and
// every check past the digest are exercised.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_reference.h"
#include "reference/verify.h"
#include "scratch_file.h"

namespace {

// Compresses the whole input with a single deflate call, which is enough because the output buffer
// is sized for the worst case beforehand.
std::string gzip(const std::uint8_t* data, std::size_t size) {
  // compressBound allows for the smaller zlib wrapper; the 32 spare bytes cover the longer gzip
  // header and trailer.
  uLongf bound = compressBound(static_cast<uLong>(size)) + 32;
  std::string out(bound, '\0');
  z_stream zs{};
  // Window bits 31 are 15, the largest window, plus 16, which asks zlib for a gzip wrapper. Level
  // 1 favours speed.
  deflateInit2(&zs, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the buffer from its worst-case size to the bytes deflate produced.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The digest is taken over the exact bytes written, so compressed data must be passed in already
// compressed. A null schema leaves that key out of the manifest.
void write_with_manifest(std::string_view name, std::string_view manifest, const std::string& bytes,
                         const char* schema) {
  icd::fuzz::write_scratch(std::string(name), bytes.data(), bytes.size());
  std::string m = "{";
  if (schema) m += std::string("\"schema\": \"") + schema + "\", ";
  m += "\"artifact\": {\"name\": \"" + std::string(name) + "\", \"sha256\": \"" + icd::reference::sha256_hex(bytes) +
       "\"}}";
  icd::fuzz::write_scratch(std::string(manifest), m.data(), m.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace icd::reference;
  const std::string json(reinterpret_cast<const char*>(data), size);
  // The folder is the same for the whole process, so each input overwrites the pair of files left
  // by the one before.
  const std::string& dir = icd::fuzz::scratch_dir();
#if defined(FUZZ_DC)
  write_with_manifest(DC_REF_NAME, DC_MANIFEST_NAME, json, DC_REF_SCHEMA);
  const auto loaded = load_dc_reference(dir);
  // A refused input leaves the handle null, so the lookup runs only on a reference that passed
  // every check.
  if (loaded.handle) dc_for_code(loaded.handle.get(), "E11.9");
#elif defined(FUZZ_GEM)
  write_with_manifest(GEM_REF_NAME, GEM_MANIFEST_NAME, json, nullptr);
  load_gem_reference(dir);
#else
  write_with_manifest(SNOMED_REF_NAME, SNOMED_MANIFEST_NAME, gzip(data, size), nullptr);
  load_snomed_reference(dir);
#endif
  return 0;
}
