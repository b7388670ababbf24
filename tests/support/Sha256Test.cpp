/*
 * Compares SHA-256 results with known digests, for text hashed in one call, for input fed in
 * uneven pieces and for the raw bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/Sha256.h"

namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesOfAnySizeGiveTheWholeDigest) {
  // One million 'a', fed in pieces that straddle the 64-byte blocks.
  CSha256 sha;
  const std::string piece(997, 'a');
  size_t left = 1000000;
  // The piece length runs from 1 to 130 and then returns to 1, since 130 % 130 + 1 is 1. It stays
  // below the 997 bytes of `piece`, and the last take is cut to what is left.
  for (size_t n = 1; left > 0; n = n % 130 + 1) {
    const size_t take = std::min(left, n);
    sha.Update(piece.data(), take);
    left -= take;
  }
  EXPECT_EQ(sha.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, RawDigestMatchesTheHexForm) {
  CSha256 raw;
  raw.Update("abc", 3);
  const CSha256::Digest digest = raw.Finish();
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
}

}  // namespace
