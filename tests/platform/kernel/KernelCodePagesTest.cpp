// MultiByteToWideChar and WideCharToMultiByte stand-ins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace {

// What a call pair (length query, then conversion into exactly that room)
// gives; `ok` false when either call answered 0 or they disagreed.
struct Decoded {
  bool ok;
  std::u16string text;
};
// The bytes carry no terminator of their own; a NUL in them came from the text.
struct Encoded {
  bool ok;
  std::string bytes;
};

// Passes the length explicitly, so embedded NULs are converted like other characters. An empty
// string comes back as not ok, because a length of 0 is an error to the call.
Decoded Decode(UINT codePage, const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {false, {}};
  // The buffer has exactly the room the query asked for. If the conversion needs more than the
  // query said, it fails with 0 and the counts differ.
  std::u16string text(static_cast<size_t>(needed), u'\0');
  const int written = MultiByteToWideChar(codePage, 0, bytes.data(), length, &text[0], needed);
  return {written == needed, text};
}

// Works like Decode in the other direction. The default character, the flag pointer and the flags
// go to both calls, so the query counts the same replacements as the conversion, and *usedDefault
// is read after the second call.
Encoded Encode(UINT codePage, const std::u16string& text, const char* defaultChar = nullptr,
               BOOL* usedDefault = nullptr, DWORD flags = 0) {
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0,
                                         defaultChar, usedDefault);
  if (needed <= 0) return {false, {}};
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written = WideCharToMultiByte(codePage, flags, text.data(), length, &bytes[0], needed,
                                          defaultChar, usedDefault);
  return {written == needed, bytes};
}

struct DecodeCase {
  const char* name;
  UINT codePage;
  std::string bytes;
  std::u16string expected;
};

// GoogleTest prints a failing parameter through this operator, so the report shows the case name
// instead of a dump of the struct.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheExpectedUnits) {
  const DecodeCase& c = GetParam();
  const Decoded decoded = Decode(c.codePage, c.bytes);
  // The text means nothing when a call failed, so the test stops here.
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.text, c.expected);
}

const std::u16string kFffd(1, u'\xFFFD');

// Broken UTF-8 gives one U+FFFD for each piece that cannot belong to a character. E2 82 is a valid
// start that was cut short, so it gives one; in C0 AF E0 80 AF no byte can continue the one before
// it, so it gives five. Bytes that 1252 leaves undefined become the unit of the same number, 0x81
// to U+0081. The lambda turns the names into test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CodePages, DecodeTest,
    ::testing::Values(
        DecodeCase{"ascii_1252", 1252, "Hello, world", u"Hello, world"},
        DecodeCase{"latin1_1252", 1252, "caf\xE9 \xFC\xDF\xFF", u"caf\u00E9 \u00FC\u00DF\u00FF"},
        DecodeCase{"c1_range_1252", 1252, "\x80\x8A\x99\x9F", u"\u20AC\u0160\u2122\u0178"},
        DecodeCase{"undefined_bytes_1252", 1252, "\x81\x8D\x8F\x90\x9D",
                   u"\u0081\u008D\u008F\u0090\u009D"},
        DecodeCase{"embedded_nul", 1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        DecodeCase{"two_and_three_bytes_utf8", CP_UTF8, "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        DecodeCase{"non_bmp_utf8", CP_UTF8, "\xF0\x9F\x98\x80!", u"\U0001F600!"},
        DecodeCase{"stray_continuation_utf8", CP_UTF8, "a\x80z", u"a\uFFFDz"},
        DecodeCase{"invalid_lead_utf8", CP_UTF8, "\xFF\xFE", u"\uFFFD\uFFFD"},
        DecodeCase{"cut_at_end_utf8", CP_UTF8, "ok\xE2\x82", u"ok\uFFFD"},
        DecodeCase{"cut_before_ascii_utf8", CP_UTF8, "\xE2\x82z", u"\uFFFDz"},
        DecodeCase{"cut_between_long_ascii_runs_utf8", CP_UTF8,
                   "seventeen letters\xE2\x82nine more", u"seventeen letters\uFFFDnine more"},
        DecodeCase{"overlong_utf8", CP_UTF8, "\xC0\xAF\xE0\x80\xAF",
                   u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"encoded_surrogate_utf8", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"above_10ffff_utf8", CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"highest_code_point_utf8", CP_UTF8, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        DecodeCase{"cyrillic_1251", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2",
                   u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        DecodeCase{"chinese_936", 936, "\xC4\xE3\xBA\xC3 ok", u"\u4F60\u597D ok"},
        DecodeCase{"lead_byte_at_end_936", 936, "a\xC4", u"a\uFFFD"},
        DecodeCase{"utf16le_bytes", CP_UTF16LE, std::string("a\0\x3D\xD8\x00\xDE", 6),
                   u"a\U0001F600"},
        DecodeCase{"odd_utf16le_byte", CP_UTF16LE, std::string("a\0b", 3), u"a\uFFFD"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

struct EncodeCase {
  const char* name;
  UINT codePage;
  std::u16string text;
  std::string expected;
  bool usesDefault;  // for the code pages that report it
};

std::ostream& operator<<(std::ostream& out, const EncodeCase& c) { return out << c.name; }

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesTheExpectedBytes) {
  const EncodeCase& c = GetParam();
  const bool unicode = c.codePage == CP_UTF8 || c.codePage == CP_UTF16LE;
  // -1 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison
  // below.
  BOOL usedDefault = -1;
  // The Unicode encodings get a null pointer, since asking UTF-8 whether the default was used
  // makes the call fail.
  const Encoded encoded = Encode(c.codePage, c.text, nullptr, unicode ? nullptr : &usedDefault);
  ASSERT_TRUE(encoded.ok);
  EXPECT_EQ(encoded.bytes, c.expected);
  if (!unicode) {
    EXPECT_EQ(usedDefault, c.usesDefault ? TRUE : FALSE);
  }
}

// A surrogate pair is one character and gives one '?', while each lone surrogate is replaced by
// itself: the reversed pair becomes two EF BF BD sequences in UTF-8. UTF-16LE copies units as they
// are, so a lone D800 comes out as 00 D8. The usesDefault value of the Unicode rows is not
// compared. Literals are split where a following letter such as 'a' would be read as part of the
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    CodePages, EncodeTest,
    ::testing::Values(
        EncodeCase{"latin1_1252", 1252, u"caf\u00E9\u00FF", "caf\xE9\xFF", false},
        EncodeCase{"c1_range_1252", 1252, u"\u20AC\u0152\u0178", "\x80\x8C\x9F", false},
        EncodeCase{"undefined_bytes_1252", 1252, u"\u0081\u008D\u008F\u0090\u009D",
                   "\x81\x8D\x8F\x90\x9D", false},
        EncodeCase{"outside_1252", 1252, u"a\u0100\u4F60b", "a??b", true},
        EncodeCase{"pair_is_one_character_1252", 1252, u"\U0001F600", "?", true},
        EncodeCase{"lone_surrogate_1252", 1252, u"\xDC00x", "?x", true},
        EncodeCase{"two_and_three_bytes_utf8", CP_UTF8, u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC",
                   false},
        EncodeCase{"non_bmp_utf8", CP_UTF8, u"\U0001F600", "\xF0\x9F\x98\x80", false},
        EncodeCase{"lone_low_surrogate_utf8", CP_UTF8,
                   u"\xDC00"
                   u"a",
                   "\xEF\xBF\xBD"
                   "a",
                   false},
        EncodeCase{"lone_high_surrogate_at_end_utf8", CP_UTF8, u"a\xD800", "a\xEF\xBF\xBD", false},
        EncodeCase{"reversed_pair_utf8", CP_UTF8, u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD",
                   false},
        EncodeCase{"cyrillic_1251", 1251, u"\u041F\u0440\u0438", "\xCF\xF0\xE8", false},
        EncodeCase{"outside_1251", 1251, u"\u00E9\U0001F600.", "??.", true},
        EncodeCase{"chinese_936", 936, u"\u4F60\u597D", "\xC4\xE3\xBA\xC3", false},
        EncodeCase{"lone_surrogate_936", 936, u"\xD800z", "?z", true},
        EncodeCase{"utf16le_units", CP_UTF16LE, u"a\xD800", std::string("a\0\0\xD8", 4), false}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// Runs of ASCII are converted many units at a time: a character outside ASCII
// is found at every place in and after a run, whatever the run's length.
TEST(CodePageRoundTrip, OneCharacterAmongAsciiAtEveryPlace) {
  struct Case {
    UINT codePage;
    std::string bytes;  // of the character outside ASCII
    char16_t unit;
  };
  // The byte E9 equals its unit's number in 1252 but 80 does not, as it stands for U+20AC. The
  // UTF-8 rows take two and three bytes for one unit, so byte and unit offsets drift apart after
  // the character.
  const Case cases[] = {{1252, "\xE9", u'\u00E9'},
                        {1252, "\x80", u'\u20AC'},
                        {CP_UTF8, "\xC3\xA9", u'\u00E9'},
                        {CP_UTF8, "\xE2\x82\xAC", u'\u20AC'}};
  for (const Case& c : cases) {
    // Lengths 1 to 72 with each place in them make 1 + 2 + ... + 72 = 2628 strings for each case.
    for (size_t length = 1; length <= 72; ++length) {
      for (size_t place = 0; place < length; ++place) {
        std::string bytes;
        std::u16string units;
        for (size_t i = 0; i < length; ++i) {
          // The letters cycle through the alphabet, so a block that is copied twice, dropped or
          // shifted shows up as wrong text.
          const char letter = static_cast<char>('a' + i % 26);
          bytes += i == place ? c.bytes : std::string(1, letter);
          units += i == place ? c.unit : static_cast<char16_t>(letter);
        }
        SCOPED_TRACE(bytes);
        const Decoded decoded = Decode(c.codePage, bytes);
        // Assertions end the test at the first bad string instead of reporting thousands of them.
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.text, units);
        const Encoded encoded = Encode(c.codePage, units);
        ASSERT_TRUE(encoded.ok);
        ASSERT_EQ(encoded.bytes, bytes);
      }
    }
  }
}

TEST(CodePageRoundTrip, EveryByteOf1252ComesBack) {
  std::string all;
  // NUL is left out here; the embedded_nul case covers it. The five bytes 1252 leaves undefined
  // are included and must come back too.
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const Decoded decoded = Decode(1252, all);
  ASSERT_TRUE(decoded.ok);
  // A single-byte code page gives one unit for each byte, 255 here.
  ASSERT_EQ(decoded.text.size(), all.size());
  const Encoded encoded = Encode(1252, decoded.text);
  ASSERT_TRUE(encoded.ok);
  EXPECT_EQ(encoded.bytes, all);
}

TEST(CodePageRoundTrip, EveryCodePointComesBackThroughUtf8) {
  std::u16string all;
  // Below 0x10000 each code point is visited; from there on it is one in 97: 0x10000, 0x10061 and
  // so on.
  for (char32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 97)) {
    // Surrogates are no characters: a lone one is encoded as U+FFFD and could not come back.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(static_cast<char16_t>(cp));
    } else {
      // The offset above 0x10000 is split into ten high and ten low bits. For 0x10061 it is 0x61,
      // which gives the pair D800 DC61.
      all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  const Encoded encoded = Encode(CP_UTF8, all);
  ASSERT_TRUE(encoded.ok);
  const Decoded decoded = Decode(CP_UTF8, encoded.bytes);
  ASSERT_TRUE(decoded.ok);
  // A plain comparison keeps a failure from printing both strings, which are tens of thousands of
  // units long.
  EXPECT_TRUE(decoded.text == all);
}

TEST(CodePageContract, TheAnsiCodePageIsTheConfiguredOne) {
  const std::string bytes = "\x80\xC0\xE9\xFF";
  const Decoded viaAcp = Decode(CP_ACP, bytes);
  // The expected text is whatever the configured number gives, so the test holds for any code page
  // the build is configured with.
  const Decoded direct = Decode(MAILMIGRATE_ANSI_CODEPAGE, bytes);
  ASSERT_TRUE(viaAcp.ok);
  EXPECT_EQ(viaAcp.text, direct.text);
  const Encoded back = Encode(CP_ACP, viaAcp.text);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.bytes, Encode(MAILMIGRATE_ANSI_CODEPAGE, direct.text).bytes);
}

TEST(CodePageContract, MinusOneLengthIncludesTheTerminator) {
  WCHAR wide[8] = {};
  // A length of -1 means up to and including the NUL: 'a', 'b' and the terminator make 3. With an
  // explicit length no terminator is added.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 8), 3);
  EXPECT_EQ(wide[2], 0);
  // The filling is not zero, so the string can only end after two characters if the call wrote the
  // terminator itself.
  char narrow[8] = "xxxxxxx";
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u00E9b", -1, nullptr, 0, nullptr, nullptr), 3);
  ASSERT_EQ(WideCharToMultiByte(1252, 0, u"\u00E9b", -1, narrow, 8, nullptr, nullptr), 3);
  // The literal is in two parts because "\xE9b" would be read as a single hex escape.
  EXPECT_STREQ(narrow,
               "\xE9"
               "b");
}

TEST(CodePageContract, RoomForOneUnitLessFailsWithoutWritingPastIt) {
  struct Case {
    UINT codePage;
    std::string bytes;
  };
  // The UTF-8 text is one unit and a surrogate pair, so two units of room end in the middle of the
  // pair. In 936 the text takes four bytes, and three end inside the second character.
  const Case cases[] = {{1252, "caf\xE9"},
                        {1252, "a run of plain letters longer than a word"},
                        {CP_UTF8, "\xC3\xA9\xF0\x9F\x98\x80"},
                        {1251, "\xCF\xF0"},
                        {936, "\xC4\xE3\xBA\xC3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const Decoded decoded = Decode(c.codePage, c.bytes);
    ASSERT_TRUE(decoded.ok);
    const int units = static_cast<int>(decoded.text.size());
    const int bytes = static_cast<int>(c.bytes.size());

    // The buffer has the full size but the call is told one less, so the last element is a guard.
    // For "caf\xE9" the call may use three of the four units, and wide[3] must still be '#'.
    std::vector<WCHAR> wide(static_cast<size_t>(units), u'#');
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), bytes, wide.data(), units - 1), 0);
    EXPECT_EQ(wide.back(), u'#');

    std::vector<char> narrow(static_cast<size_t>(bytes), '#');
    // The same check in the other direction, with the units just decoded as input. Their full
    // encoded length is the length of the original bytes.
    EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, decoded.text.data(), units, narrow.data(),
                                  bytes - 1, nullptr, nullptr),
              0);
    EXPECT_EQ(narrow.back(), '#');
  }
}

TEST(CodePageContract, BadArgumentsGiveZero) {
  // "abc" fits into four places, so too little room is not what makes these calls fail; each
  // passes an argument that is refused.
  WCHAR wide[4];
  char narrow[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4), 0);
  // Only -1 stands for a terminated string; other negative lengths are refused.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 1, "abc", 3, wide, 4), 0);
  // A null buffer is allowed only together with a size of 0, which is the length query.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1), 0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, wide, 4), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 0, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(12345, 0, u"abc", 3, narrow, 4, nullptr, nullptr), 0);
  // The Unicode encodings take no default character, as on Windows.
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 4, "*", nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 4, nullptr, &used), 0);
}

TEST(CodePageContract, TheCallersDefaultCharacterReplaces) {
  // Neither code page has U+4F60, so the caller's '*' must take its place instead of '?'.
  for (UINT codePage : {1252u, 1251u}) {
    BOOL used = FALSE;
    const Encoded encoded = Encode(codePage, u"a\u4F60b", "*", &used);
    ASSERT_TRUE(encoded.ok);
    EXPECT_EQ(encoded.bytes, "a*b");
    EXPECT_EQ(used, TRUE);
  }
}

// Under WC_NO_BEST_FIT_CHARS every character without a byte form of its own
// (one that converts back to it) is the default character and reported, as
// on Windows; NUL is a zero byte. The stand-in never writes a look-alike, so
// the result is the same without the flag.
TEST(CodePageContract, EveryCharacterWithoutAByteFormOfItsOwnIsReported) {
  struct Case {
    const char* name;
    UINT codePage;
    std::u16string text;
    std::string bytes;
    bool usedDefault;
  };
  // A NUL inside the text must come out as a zero byte without being reported, and the two-byte
  // kanji shows that a longer form is no replacement. In the mixed rows only the character without
  // a form becomes '?', and its neighbour keeps its bytes.
  const Case cases[] = {
      {"latin_1252", 1252, u"\u00E9\u20AC", "\xE9\x80", false},
      {"nul_1252", 1252, std::u16string(u"a\0b", 3), std::string("a\0b", 3), false},
      {"no_byte_form_1252", 1252, u"a\u0100", "a?", true},  // Windows's best fit is 'A'
      {"cyrillic_1251", 1251, u"\u041F\u0100", "\xCF?", true},
      {"nul_1251", 1251, std::u16string(u"\0\u041F", 2), std::string("\0\xCF", 2), false},
      {"kanji_932", 932, u"\u65E5", "\x93\xFA", false},
      // iconv writes the backslash's byte for the yen sign, which reads back
      // as a backslash: no byte form of its own.
      {"onto_another_character_932", 932, u"\u00A5", "?", true},
      {"lone_surrogate_936", 936, u"\u4F60\xD800", "\xC4\xE3?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at -1 shows that the call writes the flag in the FALSE cases as well.
    BOOL used = -1;
    const Encoded strict = Encode(c.codePage, c.text, nullptr, &used, WC_NO_BEST_FIT_CHARS);
    ASSERT_TRUE(strict.ok);
    EXPECT_EQ(strict.bytes, c.bytes);
    EXPECT_EQ(used, c.usedDefault ? TRUE : FALSE);
    const Encoded plain = Encode(c.codePage, c.text);
    // A failed call would give empty bytes, which no case expects, so ok needs no check of its
    // own.
    EXPECT_EQ(plain.bytes, c.bytes);
  }
}

// A failure says why in GetLastError, as on Windows.
TEST(CodePageContract, AFailureTellsItsReason) {
  struct Case {
    const char* name;
    // The call is stored, not made, while the table is built. That lets the loop reset the error
    // right before it runs.
    std::function<int()> call;
    DWORD error;
  };
  // The lambdas capture these by reference, so they are declared before the table and outlive it.
  // Two elements are enough for the one-character calls and too few for the cases about room.
  char narrow[2];
  WCHAR wide[2];
  BOOL used = FALSE;
  // Two characters of 936 need four bytes, so the iconv case runs out of room after the first. The
  // flag cases and the default-character case for UTF-8 differ in the error: a refused flag is
  // ERROR_INVALID_FLAGS, a refused pointer ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"no_flags_for_utf8",
       [&] {
         return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, narrow, 2, nullptr,
                                    nullptr);
       },
       ERROR_INVALID_FLAGS},
      {"no_flags_for_50220",
       [&] {
         return WideCharToMultiByte(50220, WC_NO_BEST_FIT_CHARS, u"a", 1, narrow, 2, nullptr,
                                    &used);
       },
       ERROR_INVALID_FLAGS},
      {"other_flags",
       [&] { return WideCharToMultiByte(1252, 0x200, u"a", 1, narrow, 2, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"no_decoding_flags", [&] { return MultiByteToWideChar(CP_UTF8, 8, "a", 1, wide, 2); },
       ERROR_INVALID_FLAGS},
      {"used_default_for_utf8",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 2, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"unknown_code_page",
       [&] { return WideCharToMultiByte(12345, 0, u"a", 1, narrow, 2, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"no_text",
       [&] { return WideCharToMultiByte(1252, 0, nullptr, 1, narrow, 2, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"too_little_room",
       [&] { return WideCharToMultiByte(1252, 0, u"abc", 3, narrow, 2, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {"too_little_room_iconv",
       [&] { return WideCharToMultiByte(936, 0, u"\u4F60\u597D", 2, narrow, 2, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {"too_little_room_decoding",
       [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2); },
       ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring cases expect the same error, so without the reset a call that sets none would
    // pass on the value left by the one before.
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
