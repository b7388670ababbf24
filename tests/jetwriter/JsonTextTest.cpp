// JSON strings of the expected files: they read back as exactly the UTF-16 a row holds.
#include <gtest/gtest.h>

#include <string>

#include "tools/jetwriter/JsonText.h"

namespace jetwriter_test {
namespace {

TEST(JsonText, EscapesWhatJsonMustAndEachLoneSurrogate) {
  struct Case {
    const char* name;
    std::string wtf8;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "a b", "\"a b\""},
      {"quote_and_backslash", "a\"b\\", "\"a\\\"b\\\\\""},
      {"controls_and_nul", std::string("\0\r\n", 3), "\"\\u0000\\u000d\\u000a\""},
      {"utf8_as_it_is", "caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"lone_high_at_the_end", "x\xED\xA0\xBD", "\"x\\ud83d\""},
      {"lone_low_at_the_start", "\xED\xB8\x80y", "\"\\ude00y\""},
      {"lone_high_before_a_pair", "\xED\xA0\xBD\xF0\x9F\x98\x80", "\"\\ud83d\xF0\x9F\x98\x80\""},
      // U+D7FF and U+E000 are characters: as they are.
      {"beside_the_surrogates", "\xED\x9F\xBF\xEE\x80\x80", "\"\xED\x9F\xBF\xEE\x80\x80\""},
  };
  for (const Case& c : cases) {
    std::string json;
    jetwriter::AppendJsonString(c.wtf8, &json);
    EXPECT_EQ(json, c.json) << c.name;
  }
}

}  // namespace
}  // namespace jetwriter_test
