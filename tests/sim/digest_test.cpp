// The digest a value cut short in the text report is named by: SHA-256, against the standard's
// own examples (and the lengths around a block's end, where the padding takes a second block).
#include "sim/text/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Sha256, GivesTheStandardsDigests) {
  EXPECT_EQ(sim::Sha256Hex(Bytes("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sim::Sha256Hex(Bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sim::Sha256Hex(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sim::Sha256Hex(std::vector<std::uint8_t>(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, TellsApartLengthsAroundABlocksEnd) {
  std::vector<std::string> seen;
  for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
    const std::string digest = sim::Sha256Hex(std::vector<std::uint8_t>(size, 0));
    EXPECT_EQ(digest.size(), 64u);
    for (const std::string& other : seen) EXPECT_NE(digest, other) << size;
    seen.push_back(digest);
  }
  // Known: 64 zero bytes, a whole block and its padding block.
  EXPECT_EQ(sim::Sha256Hex(std::vector<std::uint8_t>(64, 0)),
            "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");
}

}  // namespace
