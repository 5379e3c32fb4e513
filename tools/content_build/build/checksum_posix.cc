/*
 * Computes both checksums with system libraries: zlib's crc32, seeded with zlib's own initial
 * value, and nettle's SHA-256 written as lower-case hex, high nibble first. The nettle path has no
 * failure case, so it always reports success.
 */
#include <nettle/sha2.h>
#include <zlib.h>

#include "tools/content_build/build/checksum.h"

uint32_t crc32_of(const std::string &data) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
}

bool try_sha256_hex(const std::string &data, std::string &hex) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, data.size(), reinterpret_cast<const uint8_t *>(data.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static const char digits[] = "0123456789abcdef";
  hex.clear();
  for (uint8_t byte : digest) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return true;
}
