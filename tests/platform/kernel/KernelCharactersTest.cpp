// GetACP, IsDBCSLeadByteEx and CharNextExA stand-ins.
#include <errno.h>
#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "tests/common/CodePageCases.h"

namespace {

constexpr DWORD kUntouched = 0xC0DEu;

TEST(LeadBytes, EachCodePageHasItsOwnRanges) {
  for (const LeadByteCase& c : kLeadByteCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " byte " + std::to_string(c.byte));
    SetLastError(kUntouched);
    EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte) != FALSE, c.lead);
    EXPECT_EQ(GetLastError(), kUntouched);
  }
}

// True when iconv reads `byte` of `codePage` as the start of a character
// that needs more bytes.
bool IconvWaitsAfter(unsigned int codePage, unsigned char byte) {
  char name[16];
  std::snprintf(name, sizeof name, "CP%u", codePage);
  iconv_t descriptor = iconv_open("UTF-16LE", name);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    ADD_FAILURE() << "iconv does not know " << name;
    return false;
  }
  char in = static_cast<char>(byte);
  char* from = &in;
  size_t fromLeft = 1;
  char out[8];
  char* to = out;
  size_t toLeft = sizeof out;
  const bool waits = iconv(descriptor, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1) &&
                     errno == EINVAL;
  iconv_close(descriptor);
  return waits;
}

// iconv's tables of the double-byte code pages start their two-byte
// characters only with lead bytes (Windows counts a few more, which iconv
// leaves unassigned), and no ASCII byte is one.
TEST(LeadBytes, AgreeWithTheCodePageTables) {
  for (const unsigned int codePage : {932u, 936u, 949u, 950u, 1361u}) {
    for (unsigned int byte = 0; byte < 0x100; ++byte) {
      SCOPED_TRACE(std::to_string(codePage) + " byte " + std::to_string(byte));
      const bool lead = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(byte)) != FALSE;
      if (IconvWaitsAfter(codePage, static_cast<unsigned char>(byte))) {
        EXPECT_TRUE(lead);
      }
      if (byte < 0x80) {
        EXPECT_FALSE(lead);
      }
    }
  }
}

TEST(LeadBytes, TheAnsiCodePageIsTheConfiguredOne) {
  EXPECT_EQ(GetACP(), static_cast<UINT>(MAILMIGRATE_ANSI_CODEPAGE));
  for (unsigned int byte = 0; byte < 0x100; ++byte) {
    EXPECT_EQ(IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte)),
              IsDBCSLeadByteEx(GetACP(), static_cast<BYTE>(byte)))
        << byte;
  }
}

// Code pages that are no byte code page the conversions take are refused.
TEST(LeadBytes, AnUnknownCodePageIsRefused) {
  for (const UINT codePage : {12345u, static_cast<UINT>(CP_UTF16LE)}) {
    SCOPED_TRACE(codePage);
    SetLastError(kUntouched);
    EXPECT_EQ(IsDBCSLeadByteEx(codePage, 0x81), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(CharNext, StepsOverWholeCharacters) {
  struct Case {
    const char* label;
    WORD codePage;
    const char* text;
    std::vector<int> steps;  // the offsets CharNextExA goes through from 0
  };
  const Case cases[] = {
      {"so_then_ascii",
       932,
       "\x83\x5C"
       "a",
       {2, 3, 3}},
      {"lead_before_the_end", 932, "a\x83", {1, 2, 2}},
      {"single_byte", 1252, "\x83\x5C", {1, 2, 2}},
      {"every_byte_lead_936", 936, "\x81\x81\x81", {2, 3, 3}},
      {"empty", 950, "", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const char* at = c.text;
    for (const int step : c.steps) {
      at = CharNextExA(c.codePage, at, 0);
      EXPECT_EQ(at - c.text, step);
    }
  }
  EXPECT_EQ(CharNextExA(932, nullptr, 0), nullptr);
}

TEST(CharNext, AnUnknownCodePageGoesByteByByte) {
  const char text[] = "\x83\x5C";
  SetLastError(kUntouched);
  EXPECT_EQ(CharNextExA(12345, text, 0), text + 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
