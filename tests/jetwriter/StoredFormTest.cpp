// The code-page form of the legacy store's expected rows.
#include <gtest/gtest.h>

#include <string>

#include "tools/jetwriter/Windows1252.h"

namespace jetwriter_test {
namespace {

TEST(Windows1252, MapsWhatItHoldsAndMarksTheRest) {
  struct Case {
    const char* utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},                                  // é ÿ
      {"\xE2\x82\xAC \xE2\x80\x9C\xE2\x80\x9D \xC5\xB8", "\x80 \x93\x94 \x9F"},  // € “” Ÿ
      {"\xD0\x96", "?"},                                                         // Ж
      {"\xF0\x9F\x98\x80", "?"},       // 😀: one character, one mark
      {"\xC2\x81\xC2\x9D", "??"},      // C1 controls the code page leaves out
      {"\xC4\x80", "?"},               // Ā
      {"\xC3\x41 \xE2\x82", "?A ??"},  // ill-formed: each byte that starts no character
      {"\x80\xC0\xAF", "???"},         // a stray continuation, an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(jetwriter::Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace jetwriter_test
