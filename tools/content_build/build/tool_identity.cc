#include "tools/content_build/build/tool_identity.h"

#include <nettle/sha2.h>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"

bool tool_record(const std::string &tool, const std::string &previous, std::string &record, bool &same) {
  std::string signature, bytes;
  size_t cut = previous.rfind(' ');
  std::string old_signature = cut == std::string::npos ? "" : previous.substr(0, cut);
  std::string old_digest = cut == std::string::npos ? "" : previous.substr(cut + 1);
  if (!try_signature(tool, signature) || (old_signature != signature && !try_read_file(tool, bytes))) {
    say_error("cannot read the tool " + printable(tool));
    return false;
  }
  if (!previous.empty() && old_signature == signature) {
    record = previous;
    same = true;
    return true;
  }
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (uint8_t byte : digest) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  record = signature + " " + hex;
  same = !previous.empty() && hex == old_digest;
  return true;
}
