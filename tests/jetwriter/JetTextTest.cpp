// How text is stored: which values are compressed, and how the switches
// between one-byte and two-byte runs are written.
#include <gtest/gtest.h>

#include <string>

#include "tools/jetwriter/JetText.h"

namespace jetwriter_test {
namespace {

using jetwriter::EncodeJetText;
using jetwriter::TextCompression;
using jetwriter::Utf8ToUtf16;
using jetwriter::Wtf8ToUtf16;

std::string Stored(const std::string& utf8, TextCompression policy) {
  std::u16string text;
  EXPECT_TRUE(Utf8ToUtf16(utf8, &text)) << utf8;
  std::string bytes;
  EXPECT_TRUE(EncodeJetText(text, policy, &bytes)) << utf8;
  return bytes;
}

struct StoredCase {
  const char* text;
  TextCompression policy;
  std::string bytes;
};

class StoredTextTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredTextTest, HasTheExpectedBytes) {
  EXPECT_EQ(Stored(GetParam().text, GetParam().policy), GetParam().bytes);
}

const auto kLatin1 = TextCompression::kLatin1Only;
const auto kToggles = TextCompression::kWithToggles;
const auto kNever = TextCompression::kNever;

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredTextTest,
    ::testing::Values(StoredCase{"", kLatin1, ""},
                      StoredCase{"abc", kLatin1,
                                 "\xFF\xFE"
                                 "abc"},
                      StoredCase{"\xC3\xA9\xC3\xBF\xC3\xA9", kLatin1,
                                 "\xFF\xFE\xE9\xFF\xE9"},  // éÿé
                      StoredCase{"abc", kNever, std::string("a\0b\0c\0", 6)},
                      // Two characters gain nothing from the two-byte mark.
                      StoredCase{"ab", kLatin1, std::string("a\0b\0", 4)},
                      StoredCase{"a\xD0\x96"
                                 "b",
                                 kLatin1,
                                 std::string("a\0\x16\x04"
                                             "b\0",
                                             6)},  // aЖb: plain
                      StoredCase{"abc\xD0\x96"
                                 "def",
                                 kToggles,
                                 std::string("\xFF\xFE"
                                             "abc\0\x16\x04\0"
                                             "def",
                                             12)},
                      // U+0100 has a zero low byte, which would read as a switch: plain.
                      StoredCase{"abc\xC4\x80"
                                 "def",
                                 kToggles,
                                 std::string("a\0b\0c\0\x00\x01"
                                             "d\0e\0f\0",
                                             14)},
                      // A leading U+FEFF would read as the mark: stored behind a switch.
                      StoredCase{"\xEF\xBB\xBF"
                                 "ab",
                                 kNever,
                                 std::string("\xFF\xFE\0\xFF\xFE\0"
                                             "ab",
                                             8)}));

TEST(StoredText, CompressionStopsAt1024Characters) {
  EXPECT_EQ(Stored(std::string(1024, 'x'), kLatin1).size(), 1026u);
  EXPECT_EQ(Stored(std::string(1025, 'x'), kLatin1).size(), 2050u);
}

TEST(StoredText, LeadingMarkWithAZeroLowByteCannotBeStored) {
  const std::u16string text = {0xFEFF, 0x0100};
  std::string bytes = "untouched";
  EXPECT_FALSE(EncodeJetText(text, kNever, &bytes));
  EXPECT_EQ(bytes, "untouched");
}

TEST(Utf8, DecodesEveryLengthAndRefusesIllFormedInput) {
  std::u16string text;
  ASSERT_TRUE(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", &text));  // a é € 😀
  EXPECT_EQ(text, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xE2\x82", "\xFF", "\xC3\x41"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, &text)) << testing::PrintToString(std::string(bad));
  }
}

TEST(Wtf8, KeepsEachLoneSurrogateAsOneUnitAndRefusesWhatIsNotWtf8) {
  struct Case {
    const char* name;
    std::string wtf8;
    bool accepted;
    std::u16string units;
  };
  const Case cases[] = {
      {"utf8_as_it_is", "a\xC3\xA9\xF0\x9F\x98\x80", true, {u'a', 0x00E9, 0xD83D, 0xDE00}},
      {"lone_high_at_the_end", "ab\xED\xA0\xBD", true, {u'a', u'b', 0xD83D}},
      {"lone_low_at_the_start", "\xED\xB8\x80z", true, {0xDE00, u'z'}},
      {"low_then_high", "\xED\xB8\x80\xED\xA0\xBD", true, {0xDE00, 0xD83D}},
      {"high_beside_a_pair", "\xED\xA0\xBD\xF0\x9F\x98\x80", true, {0xD83D, 0xD83D, 0xDE00}},
      {"nul_kept", std::string("a\0b", 3), true, {u'a', 0, u'b'}},
      // A pair has a four-byte form; its two halves' three-byte forms are not WTF-8.
      {"pair_in_two_forms", "\xED\xA0\xBD\xED\xB8\x80", false, {}},
      {"cut_sequence", "\xED\xA0", false, {}},
      {"overlong", "\xC0\xAF", false, {}},
      {"past_u10ffff", "\xF4\x90\x80\x80", false, {}},
  };
  for (const Case& c : cases) {
    std::u16string units = u"untouched";
    EXPECT_EQ(Wtf8ToUtf16(c.wtf8, &units), c.accepted) << c.name;
    EXPECT_EQ(units, c.accepted ? c.units : u"untouched") << c.name;
  }
}

}  // namespace
}  // namespace jetwriter_test
