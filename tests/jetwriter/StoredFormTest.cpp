// What a migration must store for a legacy text: texts as their whole UTF-8,
// the source as its Windows-1252 bytes only when each character has one.
#include <gtest/gtest.h>

#include <string>

#include "tools/jetwriter/StoredForm.h"

namespace jetwriter_test {
namespace {

struct StoredCase {
  const char* name;
  std::string wtf8;    // the legacy text
  std::string text;    // StoredText
  std::string source;  // StoredSource
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class StoredFormTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredFormTest, KeepsEveryCharacter) {
  const StoredCase& c = GetParam();
  EXPECT_EQ(jetwriter::StoredText(c.wtf8), c.text);
  EXPECT_EQ(jetwriter::StoredSource(c.wtf8), c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredFormTest,
    ::testing::Values(
        StoredCase{"empty", "", "", ""},
        StoredCase{"ascii", "Subject: plain\r\n", "Subject: plain\r\n", "Subject: plain\r\n"},
        // é ÿ € “” Ÿ: each has a byte of its own in the code page.
        StoredCase{"windows_1252",
                   "caf\xC3\xA9 \xC3\xBF \xE2\x82\xAC \xE2\x80\x9C\xE2\x80\x9D \xC5\xB8",
                   "caf\xC3\xA9 \xC3\xBF \xE2\x82\xAC \xE2\x80\x9C\xE2\x80\x9D \xC5\xB8",
                   "caf\xE9 \xFF \x80 \x93\x94 \x9F"},
        // One character without a byte makes the whole source UTF-8, its 1252 characters too.
        StoredCase{"cyrillic", "caf\xC3\xA9 \xD0\x96", "caf\xC3\xA9 \xD0\x96",
                   "caf\xC3\xA9 \xD0\x96"},
        StoredCase{"cjk", "\xE6\xBC\xA2\xE5\xAD\x97", "\xE6\xBC\xA2\xE5\xAD\x97",
                   "\xE6\xBC\xA2\xE5\xAD\x97"},
        StoredCase{"emoji", "ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80"},
        // Ā (U+0100) has only a best-fit byte ('A'): none of its own.
        StoredCase{"best_fit_only", "\xC4\x80", "\xC4\x80", "\xC4\x80"},
        // U+0081 is one of the bytes the code page leaves unassigned.
        StoredCase{"unassigned_c1", "a\xC2\x81", "a\xC2\x81", "a\xC2\x81"},
        StoredCase{"nul_at_the_start_and_inside", std::string("\0a\0\xC3\xA9", 5),
                   std::string("\0a\0\xC3\xA9", 5), std::string("\0a\0\xE9", 4)},
        StoredCase{"nul_beside_cyrillic", std::string("\xD0\x96\0", 3),
                   std::string("\xD0\x96\0", 3), std::string("\xD0\x96\0", 3)},
        StoredCase{"lone_high_surrogate", "Re: x\xED\xA0\xBD", "Re: x\xEF\xBF\xBD",
                   "Re: x\xEF\xBF\xBD"},
        StoredCase{"lone_low_surrogate", "\xED\xB8\x80y", "\xEF\xBF\xBDy", "\xEF\xBF\xBDy"},
        StoredCase{"lone_surrogate_beside_a_pair", "\xED\xA0\xBD\xF0\x9F\x98\x80",
                   "\xEF\xBF\xBD\xF0\x9F\x98\x80", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jetwriter_test
