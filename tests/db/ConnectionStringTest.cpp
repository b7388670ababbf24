// The Jet connection string: values come back unchanged through the OLE DB
// connection-string syntax, and no value can add or change a property.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "db/JetConnectionString.h"

namespace {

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
  std::string text;
  ASSERT_TRUE(BuildJetConnectionString(c.dataSource, c.password, &text));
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
        QuotingCase{"EqualsSign", "/m/a=b/mail.003", "k=v"}),
    [](const ::testing::TestParamInfo<QuotingCase>& info) { return info.param.name; });

TEST(JetConnectionStringFormTest, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(QuoteConnectionStringValue("plain value"), "plain value");
  EXPECT_EQ(QuoteConnectionStringValue("a;b"), "\"a;b\"");
  EXPECT_EQ(QuoteConnectionStringValue("say \"hi\""), "\"say \"\"hi\"\"\"");
  std::string text;
  ASSERT_TRUE(BuildJetConnectionString(nullptr, nullptr, &text));
  EXPECT_EQ(text,
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Jet OLEDB:Database Password=;"
            "OLE DB Services=-2;");
}

TEST(JetConnectionStringFormTest, LongerThan1023CharactersIsRefused) {
  std::string text;
  const std::string path(929, 'p');  // the room left by the fixed parts
  ASSERT_TRUE(BuildJetConnectionString(path.c_str(), "", &text));
  EXPECT_EQ(text.size(), kMaxConnectionStringLength);
  // One more character, or the two quotes a value gains, no longer fit.
  EXPECT_FALSE(BuildJetConnectionString((path + "p").c_str(), "", &text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(BuildJetConnectionString(path.substr(1).c_str(), ";", &text));
}

}  // namespace
