/*
 * Decodes base64 text to bytes with OpenSSL's streaming decoder, returning an empty string when
 * decoding fails, just as for empty input.
 */
#include "readers/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <new>

namespace icd::readers {

std::string decode_base64(std::string_view text) {
  // Four characters give at most three bytes: 8 characters reserve 9 bytes for up to 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::unique_ptr<EVP_ENCODE_CTX, void (*)(EVP_ENCODE_CTX*)> ctx(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  if (!ctx) throw std::bad_alloc();
  EVP_DecodeInit(ctx.get());
  std::size_t done = 0;
  // EVP_DecodeUpdate takes an int length: the text goes in slices.
  constexpr std::size_t SLICE = 1 << 26;
  // The context carries an unfinished group of four into the next slice.
  for (std::size_t at = 0; at < text.size(); at += SLICE) {
    const int len = static_cast<int>(std::min(SLICE, text.size() - at));
    int n = 0;
    if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + done), &n,
                         reinterpret_cast<const unsigned char*>(text.data() + at), len) < 0)
      return {};
    done += static_cast<std::size_t>(n);
  }
  int n = 0;
  if (EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + done), &n) < 0) return {};
  // Drops the unused tail of the estimate.
  out.resize(done + static_cast<std::size_t>(n));
  return out;
}

}  // namespace icd::readers
