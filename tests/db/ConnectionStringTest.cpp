// The Jet connection string: values come back unchanged through the OLE DB
// connection-string syntax, and no value can add or change a property.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "db/JetConnectionString.h"
#include "support/TextEncoding.h"

namespace {

WideString Wide(const std::string& utf8) {
  WideString wide;
  EXPECT_TRUE(Utf8ToWideExactly(utf8, &wide)) << utf8;
  return wide;
}

std::string Utf8(const WideString& wide) {
  std::string utf8;
  EXPECT_TRUE(WideToUtf8Exactly(wide.data(), wide.size(), &utf8));
  return utf8;
}

using Properties = std::vector<std::pair<std::string, std::string>>;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Reads a connection string as an OLE DB consumer does: `key=value;` pairs,
// blanks around keys and unquoted values ignored, a value in single or double
// quotes with the quote doubled inside it. False when the string is malformed.
bool ParseConnectionString(const std::string& text, Properties* out) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) return Trim(text.substr(at)).empty();
    std::string key = Trim(text.substr(at, equals - at));
    at = equals + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    std::string value;
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
      const char quote = text[at++];
      for (;;) {
        if (at >= text.size()) return false;
        if (text[at] == quote) {
          if (at + 1 < text.size() && text[at + 1] == quote) {
            value += quote;
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        value += text[at++];
      }
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      if (at < text.size() && text[at] != ';') return false;
    } else {
      const size_t end = std::min(text.find(';', at), text.size());
      value = Trim(text.substr(at, end - at));
      at = end;
    }
    if (at < text.size()) ++at;  // the ';'
    out->emplace_back(std::move(key), std::move(value));
  }
  return true;
}

struct QuotingCase {
  const char* name;
  const char* dataSource;
  const char* password;
  friend void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }
};

class JetConnectionStringTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(JetConnectionStringTest, ValuesComeBackUnchangedAsExactlyFourProperties) {
  const QuotingCase& c = GetParam();
  WideString wide;
  ASSERT_TRUE(BuildJetConnectionString(Wide(c.dataSource), Wide(c.password), &wide));
  const std::string text = Utf8(wide);
  Properties properties;
  ASSERT_TRUE(ParseConnectionString(text, &properties)) << text;
  const Properties expected = {{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                               {"Data Source", c.dataSource},
                               {"Jet OLEDB:Database Password", c.password},
                               {"OLE DB Services", "-2"}};
  EXPECT_EQ(properties, expected) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetConnectionStringTest,
    ::testing::Values(
        QuotingCase{"Plain", "/home/a/mail/acct/mail.003", "qb_storevaults_k71mw"},
        QuotingCase{"EmptyPassword", "/m/mail.003", ""},
        QuotingCase{"SemicolonInPath", "/m/a;b/mail.003", "pw"},
        QuotingCase{"PasswordAddsDataSource", "/m/mail.003", "x;Data Source=/other.mdb"},
        QuotingCase{"PasswordEndsQuoteEarly", "/m/mail.003", "x\";Data Source=/other.mdb;y=\""},
        QuotingCase{"SingleQuotes", "/m/it's/mail.003", "'quoted'"},
        QuotingCase{"BothQuotesAndSemicolon", "/m/mail.003", "a'b\"c;d"},
        QuotingCase{"BlanksAtTheEnds", "/m/mail.003", " pw "},
        QuotingCase{"EqualsSign", "/m/a=b/mail.003", "k=v"},
        // Characters no single ANSI code page holds, one beyond the BMP.
        QuotingCase{"BeyondTheAnsiCodePage",
                    "/m/\xC5\x81\xC3\xB3\x64\xC5\xBA \xE7\x94\xA8\xE6\x88\xB7;"
                    "\xF0\x9F\x93\xA7/mail.003",
                    "pw"}),
    [](const ::testing::TestParamInfo<QuotingCase>& info) { return info.param.name; });

TEST(JetConnectionStringFormTest, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(Utf8(QuoteConnectionStringValue(Wide("plain value"))), "plain value");
  EXPECT_EQ(Utf8(QuoteConnectionStringValue(Wide("a;b"))), "\"a;b\"");
  EXPECT_EQ(Utf8(QuoteConnectionStringValue(Wide("say \"hi\""))), "\"say \"\"hi\"\"\"");
  WideString text;
  ASSERT_TRUE(BuildJetConnectionString(WideString(), WideString(), &text));
  EXPECT_EQ(Utf8(text),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Jet OLEDB:Database Password=;"
            "OLE DB Services=-2;");
}

// The limit counts UTF-16 units, as ADO takes the string: a character of two
// UTF-8 bytes is one unit.
TEST(JetConnectionStringFormTest, LongerThan1023UnitsIsRefused) {
  for (const std::string& unit : {std::string("p"), std::string("\xC5\x81")}) {
    WideString text;
    std::string path;
    for (int n = 0; n < 929; ++n) path += unit;  // the room left by the fixed parts
    ASSERT_TRUE(BuildJetConnectionString(Wide(path), WideString(), &text));
    EXPECT_EQ(text.size(), kMaxConnectionStringLength);
    // One more character, or the two quotes a value gains, no longer fit.
    EXPECT_FALSE(BuildJetConnectionString(Wide(path + unit), WideString(), &text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(BuildJetConnectionString(Wide(path.substr(unit.size())), Wide(";"), &text));
  }
}

}  // namespace
