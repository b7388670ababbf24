// Text conversion through the system's own MultiByteToWideChar and
// WideCharToMultiByte: explicit code pages, and AnsiToUtf8 under whatever
// ANSI code page the process runs with (this program is run once per locale).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "migration/AccountName.h"
#include "platform/kernel.h"
#include "support/TextEncoding.h"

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

// Characters the target code page lacks become its default character; the
// conversion does not fail on their account.
TEST(CodePage, UnmappableCharactersAreReplacedNotReported) {
  const WCHAR cyrillic[] = {0x041F, 0x0440, 'x', 0};
  EXPECT_EQ(WideToMultiByte(cyrillic, 1252), "??x");
  EXPECT_EQ(WideToMultiByte(cyrillic, 1251), "\xCF\xF0x");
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

// In a double-byte code page a name ending in a lead byte would swallow the
// '\' after it, and the stores would land in mail\ itself: such a name is
// refused; whole double-byte characters are not. Single-byte code pages take
// every name of printable bytes.
TEST(CodePage, AccountNamesMustComeBackThroughTheAnsiCodePage) {
  struct Case {
    const char* name;
    const char* account;
    bool acceptedIn932;
  };
  const Case cases[] = {
      {"Ascii", "alice", true},
      {"WholeCharacters", "\x93\xFA\x96\x7B", true},
      {"EndsInALeadByte", "abc\x93", false},
      {"OnlyALeadByte", "\x81", false},
      {"LeadByteBeforeADigit",
       "\x93"
       "1",
       false},  // 0x31 is no trail byte
  };
  const UINT ansi = GetACP();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (ansi == 932) {
      EXPECT_EQ(IsSingleFolderName(c.account), c.acceptedIn932);
    } else if (ansi == 1252 || ansi == 1251) {
      EXPECT_TRUE(IsSingleFolderName(c.account));
    }
  }
}

}  // namespace
