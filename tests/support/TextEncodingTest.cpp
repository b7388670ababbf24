#include "support/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

#if defined(_WIN32)
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif

// The number that CP_ACP stands for.
#if defined(_WIN32)
const UINT kAnsiCodePage = GetACP();
#else
const UINT kAnsiCodePage = MAILMIGRATE_ANSI_CODEPAGE;
#endif

struct ConversionCase {
  const char* name;
  const char* text;
  UINT from;
  WideString wide;  // what FromMultiByte leaves, without its terminator
  UINT to;
  std::string narrow;  // what ToMultiByte leaves, without its terminator
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c) { return out << c.name; }

class ConverterTest : public ::testing::TestWithParam<ConversionCase> {};

// Each buffer holds exactly the text and one terminator.
TEST_P(ConverterTest, FillsBuffersOfExactlyTheTextAndATerminator) {
  const ConversionCase& c = GetParam();
  CTextConverter converter;
  ASSERT_TRUE(converter.FromMultiByte(c.text, c.from));
  ASSERT_EQ(converter.WideBufferSize(), c.wide.size() + 1);
  EXPECT_EQ(WideString(converter.WideBuffer(), c.wide.size()), c.wide);
  EXPECT_EQ(converter.WideBuffer()[c.wide.size()], 0);

  ASSERT_TRUE(converter.ToMultiByte(c.to));
  ASSERT_EQ(converter.NarrowBufferSize(), c.narrow.size() + 1);
  EXPECT_EQ(std::string(converter.NarrowBuffer(), c.narrow.size()), c.narrow);
  EXPECT_EQ(converter.NarrowBuffer()[c.narrow.size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConverterTest,
    ::testing::Values(ConversionCase{"empty", "", 1252, WIDE(""), CP_UTF8, ""},
                      ConversionCase{"null_is_empty", nullptr, CP_UTF8, WIDE(""), 1252, ""},
                      ConversionCase{"ascii", "plain text", 1252, WIDE("plain text"), CP_UTF8,
                                     "plain text"},
                      ConversionCase{"latin1_grows_in_utf8", "caf\xE9", 1252, WIDE("caf\u00E9"),
                                     CP_UTF8, "caf\xC3\xA9"},
                      ConversionCase{"euro_takes_three_bytes", "\x80", 1252, WIDE("\u20AC"),
                                     CP_UTF8, "\xE2\x82\xAC"},
                      ConversionCase{"non_bmp_is_a_pair", "\xF0\x9F\x98\x80", CP_UTF8,
                                     WIDE("\U0001F600"), CP_UTF8, "\xF0\x9F\x98\x80"},
                      ConversionCase{"cyrillic_between_code_pages", "\xCF\xF0", 1251,
                                     WIDE("\u041F\u0440"), 866, "\x8F\xE0"},
                      ConversionCase{"double_byte_page", "\xC4\xE3", 936, WIDE("\u4F60"), CP_UTF8,
                                     "\xE4\xBD\xA0"}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
      return std::string(info.param.name);
    });

TEST(Converter, ANewConverterHasNothingToConvert) {
  CTextConverter converter;
  EXPECT_EQ(converter.ToUtf8(), nullptr);
  EXPECT_FALSE(converter.ToMultiByte(1252));
  EXPECT_EQ(converter.NarrowBuffer(), nullptr);
}

TEST(Converter, ASecondConversionReplacesOnlyItsOwnBuffer) {
  CTextConverter converter;
  ASSERT_TRUE(converter.FromMultiByte("a longer first text", CP_UTF8));
  ASSERT_NE(converter.ToUtf8(), nullptr);
  ASSERT_TRUE(converter.FromMultiByte("x", CP_UTF8));
  EXPECT_EQ(converter.WideBufferSize(), 2u);
  EXPECT_EQ(converter.WideBuffer()[0], WIDE('x'));
  EXPECT_STREQ(converter.NarrowBuffer(), "a longer first text");
  const char* utf8 = converter.ToUtf8();
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(utf8, converter.NarrowBuffer());
  EXPECT_STREQ(utf8, "x");
}

TEST(Converter, AFailedLengthQueryKeepsTheBuffer) {
  CTextConverter converter;
  ASSERT_TRUE(converter.FromMultiByte("kept", CP_UTF8));
  const WCHAR* before = converter.WideBuffer();
  EXPECT_FALSE(converter.FromMultiByte("other", 12345));  // no such code page
  EXPECT_EQ(converter.WideBuffer(), before);
  EXPECT_EQ(WideString(converter.WideBuffer()), WIDE("kept"));
  EXPECT_FALSE(converter.ToMultiByte(12345));
}

TEST(AnsiToUtf8, ConvertsFromTheAnsiCodePage) {
  EXPECT_EQ(AnsiToUtf8(nullptr), "");
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(AnsiToUtf8("mail.004"), "mail.004");
  // The same text by an explicit code page number.
  const char* text = "\xC0\xE9\xFF";
  CTextConverter converter;
  ASSERT_TRUE(converter.FromMultiByte(text, kAnsiCodePage));
  const char* expected = converter.ToUtf8();
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(AnsiToUtf8(text), expected);
  if (kAnsiCodePage == 1252) {
    EXPECT_EQ(AnsiToUtf8(text), "\xC3\x80\xC3\xA9\xC3\xBF");
  }
}

// Runs of bytes that are not UTF-8 are read as the ANSI code page reads them:
// in a double-byte code page the byte after a lead byte, 0x5C included,
// belongs to the lead byte's character.
TEST(Utf8WithAnsiRunsDecoded, ReadsTheAnsiCodePagesCharactersWhole) {
  struct Case {
    UINT ansiCodePage;
    const char* label;
    std::string text;
    std::string utf8;
  };
  const Case cases[] = {
      {936, "trail_5c", "\x81\x5C", "\xE4\xB9\x97"},
      {936, "utf8_then_trail_5c", "\xC3\xB6\x81\x5C\\", "\xC3\xB6\xE4\xB9\x97\\"},
      {936, "lead_before_nul", std::string("\x81\0a", 3), std::string("\xEF\xBF\xBD\0a", 5)},
      {1252, "no_lead_bytes", "\x81\x5C", "\xC2\x81\\"},
      {1252, "utf8_kept", "\xC3\xB6\xF6", "\xC3\xB6\xC3\xB6"},
  };
  bool tested = false;
  for (const Case& c : cases) {
    if (c.ansiCodePage != kAnsiCodePage) continue;
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8WithAnsiRunsDecoded(c.text), c.utf8);
    tested = true;
  }
  if (!tested) GTEST_SKIP() << "no cases for ANSI code page " << kAnsiCodePage;
}

// A character the target code page has no byte form of its own for fails the
// conversion, whether the code page lacks it or would only give a look-alike
// (U+0100 is 'A' by best fit in 1252); the narrow buffer keeps what it held.
TEST(Converter, ACharacterWithoutAByteFormFailsTheConversion) {
  struct Case {
    const char* name;
    const char* utf8;
  };
  const Case cases[] = {{"cyrillic", "\xD0\x9F\xD1\x80"},
                        {"best_fit_only", "A\xC4\x80"},
                        {"after_ascii", "plain text \xE4\xBD\xA0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextConverter converter;
    ASSERT_TRUE(converter.FromMultiByte("kept", CP_UTF8));
    ASSERT_TRUE(converter.ToMultiByte(1252));
    ASSERT_TRUE(converter.FromMultiByte(c.utf8, CP_UTF8));
    EXPECT_FALSE(converter.ToMultiByte(1252));
    EXPECT_STREQ(converter.NarrowBuffer(), "kept");
    EXPECT_EQ(converter.NarrowBufferSize(), 5u);
    // UTF-8 holds every character.
    ASSERT_NE(converter.ToUtf8(), nullptr);
    EXPECT_STREQ(converter.NarrowBuffer(), c.utf8);
  }
}

std::string Bytes(const char* bytes, size_t size) { return std::string(bytes, size); }

// Every unit is taken, NULs included; only an unpaired surrogate, which UTF-8
// cannot hold, becomes U+FFFD.
TEST(WholeUtf16ToUtf8, TakesEveryUnit) {
  struct Case {
    const char* name;
    WideString text;
    std::string utf8;
  };
  const WCHAR high = 0xD83D;
  const WCHAR low = 0xDE00;
  const Case cases[] = {
      {"empty", WIDE(""), ""},
      {"ascii", WIDE("Subject: hello"), "Subject: hello"},
      {"nul_inside", WideString(WIDE("before\0after"), 12), Bytes("before\0after", 12)},
      {"nul_at_the_start", WideString(WIDE("\0source"), 7), Bytes("\0source", 7)},
      {"only_nuls", WideString(3, WCHAR(0)), Bytes("\0\0\0", 3)},
      {"two_and_three_bytes", WIDE("\u00E9\u20AC\u4F60"), "\xC3\xA9\xE2\x82\xAC\xE4\xBD\xA0"},
      {"pair", WIDE("\U0001F600!"), "\xF0\x9F\x98\x80!"},
      {"lone_high_at_the_end", WideString(WIDE("ab")) + high, "ab\xEF\xBF\xBD"},
      {"lone_high_before_a_letter", WideString(1, high) + WIDE("x"), "\xEF\xBF\xBDx"},
      {"lone_low", WideString(1, low) + WIDE("y"), "\xEF\xBF\xBDy"},
      {"reversed_pair", WideString(1, low) + high, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"high_before_a_nul", WideString(1, high) + WCHAR(0) + low,
       Bytes("\xEF\xBF\xBD\0\xEF\xBF\xBD", 7)},
      {"highest_code_point", WIDE("\U0010FFFF"), "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WholeUtf16ToUtf8(c.text.data(), c.text.size()), c.utf8);
  }
  EXPECT_EQ(WholeUtf16ToUtf8(nullptr, 0), "");
}

// Names (paths) convert only when they come back unchanged: no unpaired
// surrogate, no malformed UTF-8, no NUL.
TEST(ExactNameConversion, ConvertsWellFormedTextOnly) {
  struct Case {
    const char* name;
    WideString wide;
    std::string utf8;
    bool toUtf8;  // the wide side converts
    bool toWide;  // the UTF-8 side converts
  };
  const WCHAR high = 0xD83D;
  const Case cases[] = {
      {"empty", WIDE(""), "", true, true},
      {"beyond_the_ansi_code_page", WIDE("\u0141\u00F3d\u017A \u7528\u6237 \U0001F4E7"),
       "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE7\x94\xA8\xE6\x88\xB7 \xF0\x9F\x93\xA7", true, true},
      {"lone_high", WideString(WIDE("a")) + high, "", false, true},
      {"nul", WideString(WIDE("a\0b"), 3), Bytes("a\0b", 3), false, false},
      {"ansi_byte", WIDE(""), "caf\xE9", true, false},
      {"overlong_slash", WIDE(""), "\xC0\xAF", true, false},
      {"encoded_surrogate", WIDE(""), "\xED\xA0\xBD", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string utf8 = "left over";
    EXPECT_EQ(WideToUtf8Exactly(c.wide.data(), c.wide.size(), &utf8), c.toUtf8);
    const bool both = c.toUtf8 && c.toWide;
    EXPECT_EQ(utf8, both ? c.utf8 : c.toUtf8 ? utf8 : std::string());
    WideString wide = WIDE("left over");
    EXPECT_EQ(Utf8ToWideExactly(c.utf8, &wide), c.toWide);
    EXPECT_EQ(wide, both ? c.wide : c.toWide ? wide : WideString());
  }
}

// A subject cut at 255 units inside an emoji keeps every whole character.
TEST(WholeUtf16ToUtf8, ASubjectCutInsideAPairKeepsEveryWholeCharacter) {
  WideString subject(254, WIDE('s'));
  subject += WIDE("\U0001F600");
  subject.resize(255);
  EXPECT_EQ(WholeUtf16ToUtf8(subject.data(), subject.size()),
            std::string(254, 's') + "\xEF\xBF\xBD");
}

// Long texts of the widest characters convert whole.
TEST(WholeUtf16ToUtf8, LongTextsConvertWhole) {
  struct Case {
    const char* name;
    WideString unit;
    std::string bytes;
  };
  const Case cases[] = {
      {"three_bytes", WIDE("\u20AC"), "\xE2\x82\xAC"},
      {"pair", WIDE("\U0001F600"), "\xF0\x9F\x98\x80"},
      {"lone_surrogate", WideString(1, static_cast<WCHAR>(0xDFFF)), "\xEF\xBF\xBD"},
      {"nul", WideString(1, WCHAR(0)), Bytes("\0", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WideString text;
    std::string expected;
    for (size_t i = 0; i < 100000; ++i) {
      text += c.unit;
      expected += c.bytes;
    }
    EXPECT_EQ(WholeUtf16ToUtf8(text.data(), text.size()), expected);
  }
}

// The message source: its bytes in the ANSI code page where every character
// has one of its own there, its UTF-8 otherwise. The expectations are given
// for the ANSI code pages the tests are built with; a text without an
// expectation for the configured one is skipped.
struct SourceCase {
  const char* name;
  WideString text;
  std::string utf8;
  bool inEveryCodePage;  // `utf8` is its ANSI form in any code page (ASCII, NUL)
  std::vector<std::pair<UINT, std::string>> exactIn;  // code page, bytes
  std::vector<UINT> notIn;                            // code pages that lack a character
  friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
};

class ExactAnsiOrUtf8Test : public ::testing::TestWithParam<SourceCase> {
 protected:
  // The expected bytes and whether they are the ANSI form; false when the
  // case says nothing of the configured code page.
  static bool Expected(const SourceCase& c, std::string* bytes, bool* inAnsi) {
    // UTF-8 as the ANSI code page holds every character but an unpaired
    // surrogate (the cases' one source of U+FFFD).
    if (kAnsiCodePage == CP_UTF8) {
      *bytes = c.utf8;
      *inAnsi = c.utf8.find("\xEF\xBF\xBD") == std::string::npos;
      return true;
    }
    if (c.inEveryCodePage) {
      *bytes = c.utf8;
      *inAnsi = true;
      return true;
    }
    for (const auto& exact : c.exactIn) {
      if (exact.first == kAnsiCodePage) {
        *bytes = exact.second;
        *inAnsi = true;
        return true;
      }
    }
    for (const UINT codePage : c.notIn) {
      if (codePage == kAnsiCodePage) {
        *bytes = c.utf8;
        *inAnsi = false;
        return true;
      }
    }
    return false;
  }
};

TEST_P(ExactAnsiOrUtf8Test, KeepsEveryCharacter) {
  const SourceCase& c = GetParam();
  std::string expected;
  bool expectedInAnsi = false;
  if (!Expected(c, &expected, &expectedInAnsi)) {
    GTEST_SKIP() << "no expectation for code page " << kAnsiCodePage;
  }
  bool inAnsi = !expectedInAnsi;
  EXPECT_EQ(ExactAnsiOrUtf8(c.text.data(), c.text.size(), &inAnsi), expected);
  EXPECT_EQ(inAnsi, expectedInAnsi);

  // Long, the same route: one byte a unit is no longer room enough for a
  // double-byte code page, nor for UTF-8.
  WideString text;
  std::string repeated;
  for (int i = 0; i < 5000; ++i) {
    text += c.text;
    repeated += expected;
  }
  EXPECT_EQ(ExactAnsiOrUtf8(text.data(), text.size(), &inAnsi), repeated);
  EXPECT_EQ(inAnsi, expectedInAnsi);
}

const WCHAR kHigh = 0xD83D;
const WCHAR kLow = 0xDE00;
const std::vector<UINT> kEveryTestedCodePage = {1252, 1251, 936};

INSTANTIATE_TEST_SUITE_P(
    Sources, ExactAnsiOrUtf8Test,
    ::testing::Values(
        SourceCase{"empty", WIDE(""), "", true, {}, {}},
        SourceCase{"ascii",
                   WIDE("From: a@example.org\r\n\r\nbody"),
                   "From: a@example.org\r\n\r\nbody",
                   true,
                   {},
                   {}},
        SourceCase{"nul_inside", WideString(WIDE("a\0b"), 3), Bytes("a\0b", 3), true, {}, {}},
        SourceCase{
            "nul_at_the_start", WideString(WIDE("\0From:"), 6), Bytes("\0From:", 6), true, {}, {}},
        SourceCase{"latin",
                   WIDE("Gr\u00FC\u00DFe"),
                   "Gr\xC3\xBC\xC3\x9F"
                   "e",
                   false,
                   {{1252,
                     "Gr\xFC\xDF"
                     "e"}},
                   {1251, 936}},
        SourceCase{"cyrillic",
                   WIDE("\u041F\u0440\u0438\u0432\u0435\u0442"),
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                   false,
                   {{1251, "\xCF\xF0\xE8\xE2\xE5\xF2"},
                    {936, "\xA7\xB1\xA7\xE2\xA7\xDA\xA7\xD3\xA7\xD6\xA7\xE4"}},
                   {1252}},
        SourceCase{"cjk",
                   WIDE("\u4F60\u597D"),
                   "\xE4\xBD\xA0\xE5\xA5\xBD",
                   false,
                   {{936, "\xC4\xE3\xBA\xC3"}},
                   {1252, 1251}},
        // A look-alike is no byte form of its own: 'A' for U+0100 is a best fit.
        SourceCase{"best_fit_only", WIDE("\u0100x"), "\xC4\x80x", false, {}, kEveryTestedCodePage},
        SourceCase{
            "pair", WIDE("a\U0001F600"), "a\xF0\x9F\x98\x80", false, {}, kEveryTestedCodePage},
        SourceCase{"lone_high",
                   WideString(WIDE("x")) + kHigh,
                   "x\xEF\xBF\xBD",
                   false,
                   {},
                   kEveryTestedCodePage},
        SourceCase{"lone_low",
                   WideString(1, kLow) + WIDE("y"),
                   "\xEF\xBF\xBDy",
                   false,
                   {},
                   kEveryTestedCodePage},
        // One character without a byte form puts the whole source in UTF-8.
        SourceCase{"mixed_scripts",
                   WIDE("Gr\u00FC\u00DFe \u041C\u0438\u0440 \u4F60"),
                   "Gr\xC3\xBC\xC3\x9F"
                   "e \xD0\x9C\xD0\xB8\xD1\x80 \xE4\xBD\xA0",
                   false,
                   {},
                   kEveryTestedCodePage}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

}  // namespace
