// The two checksums of the front end's record, one file per platform: the
// CRC-32 that guards the record and names its list of files, and the SHA-256
// of the tool's bytes. Each platform's own must give the same values, or a
// record written on one would read as damaged on the other.
#pragma once

#include <cstdint>
#include <string>

// The CRC-32 of zlib and of zip (reflected, polynomial 0xEDB88320).
uint32_t crc32_of(const std::string &data);
// The SHA-256 of `data` in lower-case hex; false when the system refused it.
bool try_sha256_hex(const std::string &data, std::string &hex);
