// SHA-256 from the system's CNG (BCrypt); the CRC-32 is ours, as Windows
// documents none.
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <array>

#include "tools/content_build/build/checksum.h"

namespace {

// Builds the reflected lookup table: entry n is byte n shifted through eight steps, xoring in
// 0xEDB88320 whenever the low bit is set.
std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

uint32_t crc32_of(const std::string &data) {
  static const std::array<uint32_t, 256> table = crc_table();
  // Starts from all ones and inverts at the end, as zlib does. For an empty string the two cancel
  // and give 0.
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool try_sha256_hex(const std::string &data, std::string &hex) {
  unsigned char digest[32];
  // Hashed in pieces: BCryptHashData takes a 32-bit length.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
            BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  // Pieces are 1 << 30 bytes, so a 3 GiB input takes three calls. Empty data skips the loop and
  // still finishes with the hash of no bytes.
  for (size_t at = 0; ok && at < data.size(); at += 1u << 30) {
    ULONG piece = ULONG(std::min<size_t>(data.size() - at, 1u << 30));
    ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char *>(data.data() + at)), piece, 0) == 0;
  }
  ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  // Reached on success and failure alike, so both handles are released whichever step failed; once
  // ok turns false, the later steps are skipped.
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return false;
  static const char digits[] = "0123456789abcdef";
  hex.clear();
  for (unsigned char byte : digest) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return true;
}
