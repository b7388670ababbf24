// The OLE DB connection-string parser of the provider.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/jetprovider/ConnectionString.h"

namespace {

using jetprovider::ConnectionProperties;

struct ParseCase {
  const char16_t* text;
  // The properties expected, as (key as asked for, value).
  std::vector<std::pair<std::u16string, std::u16string>> expected;
};

class ConnectionStringParses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParses, GivesEachValue) {
  ConnectionProperties properties;
  ASSERT_TRUE(ConnectionProperties::Parse(GetParam().text, &properties));
  for (const auto& [key, value] : GetParam().expected) {
    const std::u16string* found = properties.Find(key);
    ASSERT_NE(found, nullptr) << "key " << std::string(key.begin(), key.end());
    EXPECT_EQ(*found, value) << "key " << std::string(key.begin(), key.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringParses,
    ::testing::Values(
        ParseCase{u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a/mail.003;",
                  {{u"Provider", u"Microsoft.Jet.OLEDB.4.0"}, {u"Data Source", u"/a/mail.003"}}},
        // Keys without regard to case and to their blanks; values trimmed,
        // inner blanks kept.
        ParseCase{u"  provider = X ; DATA SOURCE =  /tmp/a b.mdb  ",
                  {{u"Provider", u"X"},
                   {u"data source", u"/tmp/a b.mdb"},
                   {u" Data Source ", u"/tmp/a b.mdb"}}},
        ParseCase{u"Jet OLEDB:Database Password=\"a;b\"",
                  {{u"jet oledb:database password", u"a;b"}}},
        ParseCase{u"P='it''s'", {{u"P", u"it's"}}}, ParseCase{u"P=\"x\"\"y\"", {{u"P", u"x\"y"}}},
        ParseCase{u"P='say \"hi\"';Q=\"it's\"", {{u"P", u"say \"hi\""}, {u"Q", u"it's"}}},
        ParseCase{u"P = \"  v  \" ;Q=1", {{u"P", u"  v  "}, {u"Q", u"1"}}},
        ParseCase{u"P=\"\"", {{u"P", u""}}},
        // A later duplicate wins.
        ParseCase{u"A=1;a=2", {{u"A", u"2"}}}, ParseCase{u"A=;B=2", {{u"A", u""}, {u"B", u"2"}}},
        ParseCase{u";; A=1 ;;", {{u"A", u"1"}}}, ParseCase{u"A==B=c", {{u"A=B", u"c"}}},
        // A quote that does not open the value is an ordinary character.
        ParseCase{u"A=x\"y'z", {{u"A", u"x\"y'z"}}}, ParseCase{u"A=1=2", {{u"A", u"1=2"}}},
        // A quoted value cannot add or change another property.
        ParseCase{u"Data Source=a.mdb;Jet OLEDB:Database Password=\"p;Data Source=/other.mdb\";",
                  {{u"Data Source", u"a.mdb"},
                   {u"Jet OLEDB:Database Password", u"p;Data Source=/other.mdb"}}},
        ParseCase{
            u"Data Source=\"a\"\";Provider=evil\";Provider=Microsoft.Jet.OLEDB.4.0",
            {{u"Data Source", u"a\";Provider=evil"}, {u"Provider", u"Microsoft.Jet.OLEDB.4.0"}}}));

class ConnectionStringMalformed : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(ConnectionStringMalformed, FailsAndHoldsNothing) {
  ConnectionProperties properties;
  ASSERT_TRUE(ConnectionProperties::Parse(u"Provider=x", &properties));
  EXPECT_FALSE(ConnectionProperties::Parse(GetParam(), &properties));
  EXPECT_EQ(properties.Find(u"Provider"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionStringMalformed,
                         ::testing::Values(u"Provider", u"=1", u" = 1", u"A=1;B", u"A=1;;B;",
                                           u"A=\"unterminated", u"A='also", u"A=\"v\"x",
                                           u"A='v' 'w'", u"A=\"a\"\"\"\"", u"A=\"v\";B"));

TEST(ConnectionString, EmptyTextHasNoProperties) {
  ConnectionProperties properties;
  ASSERT_TRUE(ConnectionProperties::Parse(u"", &properties));
  EXPECT_EQ(properties.Find(u"Provider"), nullptr);
  ASSERT_TRUE(ConnectionProperties::Parse(u" ; ; ", &properties));
  EXPECT_EQ(properties.Find(u"Provider"), nullptr);
}

}  // namespace
