// The digests and the code-page form of the legacy store's expected rows.
#include <gtest/gtest.h>

#include <string>

#include "tools/jetwriter/Sha256.h"
#include "tools/jetwriter/Windows1252.h"

namespace jetwriter_test {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(jetwriter::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(jetwriter::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(jetwriter::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesOfAnySizeGiveTheWholeDigest) {
  // One million 'a', fed in pieces that straddle the 64-byte blocks.
  jetwriter::Sha256 sha;
  const std::string piece(997, 'a');
  size_t left = 1000000;
  for (size_t n = 1; left > 0; n = n % 130 + 1) {
    const size_t take = std::min(left, n);
    sha.Update(piece.data(), take);
    left -= take;
  }
  EXPECT_EQ(sha.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Windows1252, MapsWhatItHoldsAndMarksTheRest) {
  struct Case {
    const char* utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},                          // é ÿ
      {"\xE2\x82\xAC \xE2\x80\x9C\xE2\x80\x9D \xC5\xB8", "\x80 \x93\x94 \x9F"},  // € “” Ÿ
      {"\xD0\x96", "?"},                                                 // Ж
      {"\xF0\x9F\x98\x80", "?"},                                         // 😀: one character, one mark
      {"\xC2\x81\xC2\x9D", "??"},                                        // C1 controls the code page leaves out
      {"\xC4\x80", "?"},                                                 // Ā
      {"\xC3\x41 \xE2\x82", "?A ??"},  // ill-formed: each byte that starts no character
      {"\x80\xC0\xAF", "???"},          // a stray continuation, an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(jetwriter::Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace jetwriter_test
