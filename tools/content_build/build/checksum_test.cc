#include "tools/content_build/build/checksum.h"

#include <gtest/gtest.h>

// Each platform computes these its own way; a record written on one must
// read as whole on the other, so both must give the published values.
TEST(checksum, gives_the_published_values) {
  struct case_t {
    std::string data;
    uint32_t crc;
    const char *sha256;
  } cases[] = {
      {"", 0x00000000u, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"123456789", 0xCBF43926u, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {"abc", 0x352441C2u, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), 0xDC25BFBCu, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const case_t &c : cases) {
    EXPECT_EQ(crc32_of(c.data), c.crc) << c.data.size() << " bytes";
    std::string hex;
    ASSERT_TRUE(try_sha256_hex(c.data, hex));
    EXPECT_EQ(hex, c.sha256) << c.data.size() << " bytes";
  }
}
