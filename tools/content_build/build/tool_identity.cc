/*
 * Computes the tool's `signature digest` record and whether it matches the previous one, reading
 * and hashing the tool only when the signature differs.
 */
#include "tools/content_build/build/tool_identity.h"

#include "tools/content_build/build/checksum.h"
#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"

bool tool_record(const std::string &tool, const std::string &previous, std::string &record, bool &same) {
  std::string signature, bytes;
  // Splits at the last space; without one, both old parts are empty.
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
  std::string hex;
  if (!try_sha256_hex(bytes, hex)) {
    say_error("cannot hash the tool " + printable(tool));
    return false;
  }
  record = signature + " " + hex;
  // A new signature with the old digest still counts as the same tool; an empty previous never
  // does.
  same = !previous.empty() && hex == old_digest;
  return true;
}
