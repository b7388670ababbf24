// Text conversion through the system's own MultiByteToWideChar and
// WideCharToMultiByte: explicit code pages, and AnsiToUtf8 under whatever
// ANSI code page the process runs with (this program is run once per locale).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "migration/AccountName.h"
#include "platform/kernel.h"
#include "support/TextEncoding.h"
#include "tests/common/CodePageCases.h"

namespace {

struct CodePageText {
  UINT codePage;
  const char* bytes;  // the text in that code page
  size_t wideUnits;   // its length in UTF-16 units
  const char* utf8;   // the same text in UTF-8
};

// Texts outside ASCII in single-byte and double-byte code pages.
const CodePageText kTexts[] = {
    {1252, "caf\xE9 \x80", 6, "caf\xC3\xA9 \xE2\x82\xAC"},
    {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", 6, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {932, "\x93\xFA\x96\x7B abc", 6, "\xE6\x97\xA5\xE6\x9C\xAC abc"},
    {936, "\xC4\xE3\xBA\xC3\x81\x5C", 3, "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB9\x97"},
    {949, "\xB0\xA1 a", 3, "\xEA\xB0\x80 a"},
    {950, "\xA5\x5C\xB3\x5C", 2, "\xE5\x8A\x9F\xE8\xA8\xB1"},
};

std::string Describe(const CodePageText& text) {
  return "code page " + std::to_string(text.codePage);
}

TEST(CodePage, ConvertsEachCodePageToUtf8AndBack) {
  for (const CodePageText& text : kTexts) {
    SCOPED_TRACE(Describe(text));
    CTextConverter converter;
    ASSERT_TRUE(converter.FromMultiByte(text.bytes, text.codePage));
    EXPECT_EQ(converter.WideBufferSize(), text.wideUnits + 1);
    EXPECT_EQ(converter.WideBuffer()[text.wideUnits], 0);

    const char* utf8 = converter.ToUtf8();
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8), text.utf8);
    EXPECT_EQ(converter.NarrowBufferSize(), std::strlen(text.utf8) + 1);

    ASSERT_TRUE(converter.ToMultiByte(text.codePage));
    EXPECT_EQ(std::string(converter.NarrowBuffer()), text.bytes);
  }
}

TEST(CodePage, AnUnknownCodePageFailsAndEmptyTextNeedsNone) {
  CTextConverter converter;
  EXPECT_FALSE(converter.FromMultiByte("abc", 12345));
  EXPECT_TRUE(converter.FromMultiByte("", 12345));
  ASSERT_EQ(converter.WideBufferSize(), 1u);
  EXPECT_EQ(converter.WideBuffer()[0], 0);
}

// A conversion to a code page that lacks a character, or holds only a
// look-alike of it (the system maps U+0100 to 'A' and U+00E9 to 'e' by best
// fit where it may), fails instead of writing a default character.
TEST(CodePage, ACharacterWithoutAByteFormFailsTheConversion) {
  CTextConverter converter;
  ASSERT_TRUE(converter.FromMultiByte("\xD0\x9F\xD1\x80x", CP_UTF8));  // Cyrillic
  EXPECT_FALSE(converter.ToMultiByte(1252));
  ASSERT_TRUE(converter.ToMultiByte(1251));
  EXPECT_EQ(std::string(converter.NarrowBuffer()), "\xCF\xF0x");
  for (const UINT codePage : {1252u, 1251u, 932u}) {
    SCOPED_TRACE(codePage);
    ASSERT_TRUE(converter.FromMultiByte("\xC4\x80", CP_UTF8));  // U+0100
    EXPECT_FALSE(converter.ToMultiByte(codePage));
  }
}

// Whole texts to UTF-8: NULs kept, an unpaired surrogate as U+FFFD.
TEST(CodePage, WholeTextsToUtf8KeepEveryUnit) {
  const WCHAR text[] = {0, 'a', 0x00E9, 0, 0xD83D, 0xDE00, 0xD83D};
  EXPECT_EQ(WholeUtf16ToUtf8(text, 7),
            std::string("\0a\xC3\xA9\0\xF0\x9F\x98\x80\xEF\xBF\xBD", 12));
}

// The message source under the process's ANSI code page: its bytes there
// when every character has a byte form of its own, its UTF-8 otherwise.
TEST(CodePage, TheSourceIsInTheAnsiCodePageOnlyWhereThatIsExact) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string utf8;
    std::vector<std::pair<UINT, std::string>> exactIn;  // every other code page lacks a character
  };
  const std::vector<UINT> tested = {1252, 1251, 932};
  const Case cases[] = {
      {"nul_inside",
       std::wstring(L"a\0b", 3),
       std::string("a\0b", 3),
       {{1252, std::string("a\0b", 3)},
        {1251, std::string("a\0b", 3)},
        {932, std::string("a\0b", 3)}}},
      {"latin",
       L"Gr\u00FC\u00DFe",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       {{1252,
         "Gr\xFC\xDF"
         "e"}}},
      {"accent_without_best_fit", L"caf\u00E9", "caf\xC3\xA9", {{1252, "caf\xE9"}}},
      {"cyrillic",
       L"\u041F\u0440",
       "\xD0\x9F\xD1\x80",
       {{1251, "\xCF\xF0"}, {932, "\x84\x50\x84\x82"}}},
      {"japanese", L"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", {{932, "\x93\xFA\x96\x7B"}}},
      {"best_fit_only", L"\u0100", "\xC4\x80", {}},
      {"lone_surrogate", std::wstring(1, static_cast<wchar_t>(0xD83D)) + L"x", "\xEF\xBF\xBDx", {}},
  };
  const UINT ansi = GetACP();
  if (std::find(tested.begin(), tested.end(), ansi) == tested.end()) {
    GTEST_SKIP() << "no expectations for ANSI code page " << ansi;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = c.utf8;
    bool expectedInAnsi = false;
    for (const auto& exact : c.exactIn) {
      if (exact.first == ansi) {
        expected = exact.second;
        expectedInAnsi = true;
      }
    }
    bool inAnsi = !expectedInAnsi;
    EXPECT_EQ(ExactAnsiOrUtf8(c.text.data(), c.text.size(), &inAnsi), expected);
    EXPECT_EQ(inAnsi, expectedInAnsi);
  }
}

TEST(CodePage, AnsiToUtf8FollowsTheProcessAnsiCodePage) {
  const UINT ansi = GetACP();
  for (const CodePageText& text : kTexts) {
    if (text.codePage != ansi) continue;
    EXPECT_EQ(AnsiToUtf8(text.bytes), text.utf8) << Describe(text);
    EXPECT_EQ(AnsiToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToUtf8(nullptr), "");
    return;
  }
  GTEST_SKIP() << "no sample text for ANSI code page " << ansi;
}

#if defined(MM_EXPECTED_ANSI_CODE_PAGE)
// Wine takes the ANSI code page from the locale of each process: a locale the
// machine lacks would leave 1252 and pass the tests meant for another.
TEST(CodePage, TheLocaleGivesItsAnsiCodePage) {
  EXPECT_EQ(GetACP(), static_cast<UINT>(MM_EXPECTED_ANSI_CODE_PAGE));
}
#endif

// The lead bytes the kernel stand-ins give are the system's own.
TEST(CodePage, LeadBytesAreTheSystemsOwn) {
  for (const LeadByteCase& c : kLeadByteCases) {
    EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte) != FALSE, c.lead)
        << "code page " << c.codePage << " byte " << static_cast<unsigned>(c.byte);
  }
}

// Account names over the system's own code pages: each by the code page it
// is written in, and the library's check by the ANSI code page.
TEST(CodePage, AccountNamesAreReadByTheCharactersOfTheirCodePage) {
  for (const AccountNameCase& c : kAccountNameCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.label);
    EXPECT_EQ(IsSingleFolderNameInCodePage(c.account, c.codePage), c.accepted);
    if (c.codePage == GetACP()) {
      EXPECT_EQ(IsSingleFolderName(c.account), c.accepted);
    }
  }
}

// Single-byte code pages take every name of printable bytes.
TEST(CodePage, SingleByteCodePagesTakeEveryPrintableName) {
  const UINT ansi = GetACP();
  if (ansi != 1252 && ansi != 1251) GTEST_SKIP() << "ANSI code page " << ansi;
  for (const char* account : {"\x93\xFA\x96\x7B", "abc\x93", "\x81", "\xFF\xA0"}) {
    EXPECT_TRUE(IsSingleFolderName(account)) << account;
  }
}

}  // namespace
