// Text decoding: Jet 4 UTF-16 and compressed text, Windows-1252.
#include "platform/jet/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/jet/PageBuilder.h"

namespace jet_test {
namespace {

using jet::Error;

// Runs one table of stored byte strings through the Jet 4 decoder twice: as a whole value with
// DecodeJet4Text, and cut into pieces with Jet4TextDecoder. Both routes must give the same error
// and text for a case. Where a case expects an error, only the error is compared, so its text
// field means nothing. Two separate tests then cover DecodeAnsi, first with an empty decoder and
// then with one given by the caller.
struct TextCase {
  const char* name;
  Bytes stored;
  Error error;
  std::u16string text;
};

std::vector<TextCase> Cases() {
  return {
      {"Empty", {}, Error::kOk, u""},
      {"Utf16", {'A', 0, 0x3A, 0x04}, Error::kOk, u"A\u043A"},
      {"SurrogatePairKept", {0x3D, 0xD8, 0x00, 0xDE}, Error::kOk, u"\U0001F600"},
      {"Utf16Longer", {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0xAC, 0x20}, Error::kOk, u"abcd\u20AC"},
      {"LoneSurrogateKept", {0x3D, 0xD8}, Error::kOk, std::u16string(1, char16_t{0xD83D})},
      {"Utf16OddLength", {'A', 0, 'B'}, Error::kDamaged, u""},
      {"CompressedMarkerOnly", {0xFF, 0xFE}, Error::kOk, u""},
      {"Compressed", {0xFF, 0xFE, 'a', 0xE4, 'b'}, Error::kOk, u"a\u00E4b"},
      // A 0x00 switches to two-byte units and another switches back.
      {"CompressedWithTwoByteRun",
       {0xFF, 0xFE, 'A', 0x00, 0x3A, 0x04, 0x3B, 0x04, 0x00, 'B'},
       Error::kOk,
       u"A\u043A\u043BB"},
      {"CompressedEndingInTwoByteRun", {0xFF, 0xFE, 'A', 0x00, 0x3A, 0x04}, Error::kOk, u"A\u043A"},
      {"CompressedCutInsideUnit", {0xFF, 0xFE, 'A', 0x00, 0x3A}, Error::kDamaged, u""},
      // Two switches in a row: an empty two-byte run.
      {"CompressedEmptyTwoByteRun", {0xFF, 0xFE, 'a', 0x00, 0x00, 'b'}, Error::kOk, u"ab"},
      {"CompressedStartingWithTwoByteRun",
       {0xFF, 0xFE, 0x00, 0xAC, 0x20, 0x00, 'x', 'y', 'z', 0x00, 0x14, 0x20, 0x3A, 0x04},
       Error::kOk,
       u"\u20ACxyz\u2014\u043A"},
      {"OneByte", {'A'}, Error::kDamaged, u""},
  };
}

class Jet4TextTest : public testing::TestWithParam<TextCase> {};

TEST_P(Jet4TextTest, WholeValue) {
  const TextCase& c = GetParam();
  std::u16string text;
  EXPECT_EQ(jet::DecodeJet4Text(c.stored.data(), c.stored.size(), &text), c.error);
  if (c.error == Error::kOk) {
    EXPECT_EQ(text, c.text);
  }
}

// Long values arrive in pieces that can split a unit or the FF FE marker.
TEST_P(Jet4TextTest, InPieces) {
  const TextCase& c = GetParam();
  // Size 1 brings FF and FE in separate calls. Size 5 cuts CompressedWithTwoByteRun after FF FE 41
  // 00 3A, so the unit 3A 04 is split and the two-byte state must carry over.
  for (size_t piece : {1, 2, 3, 5}) {
    // Old content must be gone afterwards, even in the Empty case, where the loop below makes no
    // Append call at all.
    std::u16string text = u"left over";
    jet::Jet4TextDecoder decoder(&text);
    decoder.Reserve(c.stored.size());
    for (size_t i = 0; i < c.stored.size(); i += piece) {
      decoder.Append(c.stored.data() + i, std::min(piece, c.stored.size() - i));
    }
    // A value that stops inside a unit shows as damaged only here, because another Append could
    // still have completed the unit.
    EXPECT_EQ(decoder.Finish(), c.error) << piece;
    if (c.error == Error::kOk) {
      EXPECT_EQ(text, c.text) << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Jet4TextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AnsiTextTest, DefaultsToWindows1252) {
  const char bytes[] = {'a', '\x80', '\x81', '\x9F', '\xE9'};
  // 0x81 has no character in Windows-1252 and comes out as U+0081, while 0x80 and 0x9F map to
  // U+20AC and U+0178.
  EXPECT_EQ(jet::DecodeAnsi(jet::AnsiDecoder(), bytes, sizeof bytes), u"a\u20AC\u0081\u0178\u00E9");
}

TEST(AnsiTextTest, UsesTheGivenDecoder) {
  const jet::AnsiDecoder decoder = [](const char* bytes, size_t length) {
    return u"<" + std::u16string(bytes, bytes + length) + u">";
  };
  EXPECT_EQ(jet::DecodeAnsi(decoder, "ab", 2), u"<ab>");
}

}  // namespace
}  // namespace jet_test
