#include "support/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// UTF-16 text in the platform's wide character type.
using WideString = std::basic_string<WCHAR>;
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
                      ConversionCase{"outside_the_target_is_replaced", "\xCF\xF0", 1251,
                                     WIDE("\u041F\u0440"), 1252, "??"},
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

TEST(WideToMultiByte, StopsAtTheFirstNulOrTheLength) {
  const WCHAR text[] = WIDE("ab\u00E9\0tail");
  EXPECT_EQ(WideToMultiByte(text, CP_UTF8), "ab\xC3\xA9");
  EXPECT_EQ(WideToMultiByte(text, CP_UTF8, 9), "ab\xC3\xA9");
  EXPECT_EQ(WideToMultiByte(text, CP_UTF8, 2), "ab");
  EXPECT_EQ(WideToMultiByte(text, CP_UTF8, 0), "");
  EXPECT_EQ(WideToMultiByte(text, 1252), "ab\xE9");
  EXPECT_EQ(WideToMultiByte(WIDE("\u4F60!"), 1252), "?!");
  EXPECT_EQ(WideToMultiByte(nullptr, CP_UTF8), "");
  EXPECT_EQ(WideToMultiByte(WIDE("x"), 12345), "");
}

// The text ends at its first NUL wherever that falls within the given units,
// also among units whose bytes are zero or have their top bit set; UTF-8 and
// the ANSI code page find it otherwise than the other code pages do.
TEST(WideToMultiByte, FindsTheFirstNulAtEveryPosition) {
  const WCHAR units[] = {0x4E00, 0x8000, 'a', 0x20AC, 0x0001, 0x00E9, 0x4F60, 'b', 'c', 'd'};
  const size_t count = sizeof units / sizeof units[0];
  const char* const utf8[count] = {"\xE4\xB8\x80",
                                   "\xE8\x80\x80",
                                   "a",
                                   "\xE2\x82\xAC",
                                   "\x01",
                                   "\xC3\xA9",
                                   "\xE4\xBD\xA0",
                                   "b",
                                   "c",
                                   "d"};
  const char* const cp1252[count] = {"?", "?", "a", "\x80", "\x01", "\xE9", "?", "b", "c", "d"};
  struct Case {
    UINT codePage;
    const char* const* bytes;  // of each unit
  };
  std::vector<Case> cases = {{CP_UTF8, utf8}, {1252, cp1252}};
  if (kAnsiCodePage == 1252) cases.push_back({CP_ACP, cp1252});
  for (const Case& c : cases) {
    for (size_t nul = 0; nul <= count; ++nul) {
      WideString text(units, count);
      if (nul < count) text[nul] = 0;
      for (size_t length = 0; length <= count; ++length) {
        std::string expected;
        for (size_t i = 0; i < length && i < nul; ++i) expected += c.bytes[i];
        EXPECT_EQ(WideToMultiByte(text.data(), c.codePage, static_cast<int>(length)), expected)
            << "code page " << c.codePage << ", NUL at " << nul << ", " << length << " units";
      }
      if (nul < count) {
        std::string expected;
        for (size_t i = 0; i < nul; ++i) expected += c.bytes[i];
        EXPECT_EQ(WideToMultiByte(text.data(), c.codePage), expected) << "NUL at " << nul;
      }
    }
  }
}

// A surrogate before a NUL is a lone one: it does not pair with the unit after
// the NUL.
TEST(WideToMultiByte, ASurrogateBeforeTheNulStandsAlone) {
  const WCHAR text[] = {'x', 0xD83D, 0, 0xDE00};
  EXPECT_EQ(WideToMultiByte(text, CP_UTF8, 4), "x\xEF\xBF\xBD");
  EXPECT_EQ(WideToMultiByte(text, 1252, 4), "x?");
  if (kAnsiCodePage == 1252) {
    EXPECT_EQ(WideToMultiByte(text, CP_ACP, 4), "x?");
  }
}

// Texts whose every unit takes the most bytes a code page gives a unit, short
// and long, convert whole.
TEST(WideToMultiByte, TextsOfTheWidestCharactersConvertWhole) {
  struct Case {
    const char* name;
    WideString unit;
    UINT codePage;
    std::string bytes;
  };
  const Case cases[] = {
      {"three-byte UTF-8", WIDE("\u20AC"), CP_UTF8, "\xE2\x82\xAC"},
      {"pair", WIDE("\U0001F600"), CP_UTF8, "\xF0\x9F\x98\x80"},
      {"lone surrogate", WideString(1, static_cast<WCHAR>(0xD800)), CP_UTF8, "\xEF\xBF\xBD"},
      {"double-byte page", WIDE("\u4F60"), 936, "\xC4\xE3"},
      {"default character", WIDE("\u4F60"), 1252, "?"},
  };
  for (const Case& c : cases) {
    for (const size_t repeats : {1u, 7u, 100000u}) {
      SCOPED_TRACE(std::string(c.name) + " x " + std::to_string(repeats));
      WideString text;
      std::string expected;
      for (size_t i = 0; i < repeats; ++i) {
        text += c.unit;
        expected += c.bytes;
      }
      EXPECT_EQ(WideToMultiByte(text.c_str(), c.codePage), expected);
      EXPECT_EQ(WideToMultiByte(text.data(), c.codePage, static_cast<int>(text.size())), expected);
    }
  }
}

#if defined(_WIN32)
// UTF-7 writes more bytes for a unit than any other code page: the text is
// still converted whole.
TEST(WideToMultiByte, ACodePageOfMoreThanFourBytesAUnitConvertsWhole) {
  const WCHAR text[] = L"\u00E9";
  const int size = WideCharToMultiByte(65000, 0, text, 1, nullptr, 0, nullptr, nullptr);
  ASSERT_GT(size, 4);
  std::string expected(static_cast<size_t>(size), '\0');
  ASSERT_EQ(WideCharToMultiByte(65000, 0, text, 1, &expected[0], size, nullptr, nullptr), size);
  EXPECT_EQ(WideToMultiByte(text, 65000), expected);
  EXPECT_EQ(WideToMultiByte(text, 65000, 1), expected);
}
#endif

}  // namespace
