// jetdump's JSON forms of values and its command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tools/jetdump/CommandLine.h"
#include "tools/jetdump/JsonOutput.h"
#include "tools/jetdump/VariantJson.h"

namespace {

TEST(OleDate, FormatsAsIso8601) {
  struct Case {
    double date;
    const char* text;
  };
  const Case cases[] = {
      {0, "1899-12-30T00:00:00"},
      {36526, "2000-01-01T00:00:00"},
      {2.5, "1900-01-01T12:00:00"},
      {59, "1900-02-27T00:00:00"},
      {61, "1900-03-01T00:00:00"},  // 1900 is no leap year
      {36585, "2000-02-29T00:00:00"},
      {0.5 + 1.0 / 86400000, "1899-12-30T12:00:00.001"},
      {38718.75, "2006-01-01T18:00:00"},
      // Negative: the integer part is the day, the fraction's magnitude the time.
      {-1.1, "1899-12-29T02:24:00"},
      {-0.5, "1899-12-30T12:00:00"},
      {-728, "1898-01-01T00:00:00"},
      {-463126, "0632-01-01T00:00:00"},
      {-657434, "0100-01-01T00:00:00"},
      {-657434.5, "0100-01-01T12:00:00"},
      {2958465, "9999-12-31T00:00:00"},
      // Rounded to the millisecond, carrying into the next day.
      {1.9999999999, "1900-01-01T00:00:00"},
      {-1.9999999999, "1899-12-30T00:00:00"},
  };
  for (const Case& c : cases) {
    std::string text;
    ASSERT_TRUE(jetdump::FormatOleDate(c.date, &text)) << c.date;
    EXPECT_EQ(text, c.text) << c.date;
  }
}

TEST(OleDate, RefusesWhatNoCalendarDateIs) {
  for (double date :
       {-657435.0, 2958466.0, 2958465.9999999999, 1e300, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()}) {
    std::string text = "unchanged";
    EXPECT_FALSE(jetdump::FormatOleDate(date, &text)) << date;
  }
}

TEST(Currency, HasFourDecimals) {
  EXPECT_EQ(jetdump::FormatCurrency(35000), "3.5000");
  EXPECT_EQ(jetdump::FormatCurrency(0), "0.0000");
  EXPECT_EQ(jetdump::FormatCurrency(-1), "-0.0001");
  EXPECT_EQ(jetdump::FormatCurrency(-123456789), "-12345.6789");
  EXPECT_EQ(jetdump::FormatCurrency(std::numeric_limits<int64_t>::min()), "-922337203685477.5808");
  EXPECT_EQ(jetdump::FormatCurrency(std::numeric_limits<int64_t>::max()), "922337203685477.5807");
}

DECIMAL MakeDecimal(uint32_t hi, uint32_t mid, uint32_t lo, BYTE scale, bool negative) {
  DECIMAL value;
  std::memset(&value, 0, sizeof(value));
  value.Hi32 = hi;
  value.Mid32 = mid;
  value.Lo32 = lo;
  value.scale = scale;
  value.sign = negative ? DECIMAL_NEG : 0;
  return value;
}

TEST(Decimal, PlacesTheScaleAndTheSign) {
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0, 0, 1110554, 3, true)), "-1110.554");
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0, 0, 12, 5, false)), "0.00012");
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0, 0, 0, 0, false)), "0");
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0, 0, 0, 2, true)), "0.00");
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0, 1, 0, 0, false)), "4294967296");
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, false)),
            "79228162514264337593543950335");
  EXPECT_EQ(jetdump::FormatDecimal(MakeDecimal(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 28, true)),
            "-7.9228162514264337593543950335");
}

TEST(Base64, MatchesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(jetdump::Base64(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes)), text);
  }
  const uint8_t high[] = {0xFF, 0x00, 0xFE};
  EXPECT_EQ(jetdump::Base64(high, 3), "/wD+");
}

TEST(JsonText, EscapesWhatJsonRequiresAndKeepsTheRestAsUtf8) {
  struct Case {
    std::u16string text;
    const char* json;
  };
  const Case cases[] = {
      {u"plain", "\"plain\""},
      {u"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {u"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::u16string(u"\0\x1F\x7F", 3), "\"\\u0000\\u001f\x7F\""},
      {u"\u00E4\u041C\u6F22", "\"\xC3\xA4\xD0\x9C\xE6\xBC\xA2\""},
      {u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
      // Lone surrogates are kept as escapes.
      {u"\xD83D", "\"\\ud83d\""},
      {u"a\xDE00"
       u"b",
       "\"a\\ude00b\""},
      {u"\xDE00\xD83D", "\"\\ude00\\ud83d\""},
  };
  for (const Case& c : cases) {
    std::string json;
    jetdump::AppendJsonString(c.text, &json);
    EXPECT_EQ(json, c.json);
  }
}

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    const char* json;
  };
  const Case cases[] = {
      {"/tmp/a.mdb", "\"/tmp/a.mdb\""},
      {"\xC3\xA4\xF0\x9F\x98\x80", "\"\xC3\xA4\xF0\x9F\x98\x80\""},
      {"\xE4", "\"\xEF\xBF\xBD\""},
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // cut short
      {"a\"\n", "\"a\\\"\\n\""},
  };
  for (const Case& c : cases) {
    std::string json;
    jetdump::AppendJsonBytesString(c.bytes, &json);
    EXPECT_EQ(json, c.json);
  }
}

TEST(JsonNumbers, AreTheShortestFormThatReadsBack) {
  EXPECT_EQ(jetdump::JsonDouble(444.555), "444.555");
  EXPECT_EQ(jetdump::JsonDouble(0.1), "0.1");
  EXPECT_EQ(jetdump::JsonDouble(-0.0), "-0");
  EXPECT_EQ(jetdump::JsonDouble(1e300), "1e+300");
  EXPECT_EQ(jetdump::JsonFloat(0.1f), "0.1");
  EXPECT_EQ(jetdump::JsonFloat(16777216.0f), "16777216");
  for (double value : {1.0 / 3, 2.0 / 3 * 1e-300, 5e-324, 1.7976931348623157e308, 123456789.125}) {
    EXPECT_EQ(std::strtod(jetdump::JsonDouble(value).c_str(), nullptr), value);
  }
  for (float value : {1.0f / 3, 3.4028235e38f, 1.4e-45f, 0.05f}) {
    EXPECT_EQ(std::strtof(jetdump::JsonFloat(value).c_str(), nullptr), value);
  }
  EXPECT_EQ(jetdump::JsonDouble(std::numeric_limits<double>::quiet_NaN()), "\"NaN\"");
  EXPECT_EQ(jetdump::JsonDouble(-std::numeric_limits<double>::infinity()), "\"-Infinity\"");
  EXPECT_EQ(jetdump::JsonFloat(std::numeric_limits<float>::infinity()), "\"Infinity\"");
}

TEST(VariantJson, TypesEachValue) {
  struct Case {
    VARIANT value;
    const char* json;
  };
  auto make = [](VARTYPE type) {
    VARIANT value;
    std::memset(&value, 0, sizeof(value));
    value.vt = type;
    return value;
  };
  std::vector<Case> cases;
  cases.push_back({make(VT_NULL), "null"});
  cases.push_back({make(VT_EMPTY), "null"});
  VARIANT v = make(VT_BOOL);
  v.boolVal = VARIANT_TRUE;
  cases.push_back({v, "true"});
  v = make(VT_UI1);
  v.bVal = 255;
  cases.push_back({v, "255"});
  v = make(VT_I2);
  v.iVal = -32768;
  cases.push_back({v, "-32768"});
  v = make(VT_I4);
  v.lVal = -2147483647 - 1;
  cases.push_back({v, "-2147483648"});
  v = make(VT_R4);
  v.fltVal = 0.25f;
  cases.push_back({v, "0.25"});
  v = make(VT_DATE);
  v.date = 27293;
  cases.push_back({v, "{\"date\":\"1974-09-21T00:00:00\"}"});
  v = make(VT_DATE);
  v.date = -700000;
  cases.push_back({v, "{\"days\":-700000}"});
  v = make(VT_CY);
  v.cyVal.int64 = 35000;
  cases.push_back({v, "{\"currency\":\"3.5000\"}"});
  v = make(VT_ERROR);
  cases.push_back({v, "{\"vartype\":10}"});
  for (const Case& c : cases) {
    std::string json;
    jetdump::AppendVariantJson(c.value, &json);
    EXPECT_EQ(json, c.json);
  }

  VARIANT text = make(VT_BSTR);
  text.bstrVal = SysAllocStringLen(u"a\0b", 3);
  std::string json;
  jetdump::AppendVariantJson(text, &json);
  EXPECT_EQ(json, "\"a\\u0000b\"");
  VariantClear(&text);

  VARIANT bytes = make(VT_ARRAY | VT_UI1);
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  std::memcpy(bytes.parray->pvData, "foo", 3);
  json.clear();
  jetdump::AppendVariantJson(bytes, &json);
  EXPECT_EQ(json, "{\"binary\":\"Zm9v\"}");
  VariantClear(&bytes);

  VARIANT decimal = make(VT_EMPTY);
  decimal.decVal = MakeDecimal(0, 0, 1110554, 3, true);
  decimal.vt = VT_DECIMAL;
  json.clear();
  jetdump::AppendVariantJson(decimal, &json);
  EXPECT_EQ(json, "{\"decimal\":\"-1110.554\"}");
}

struct CommandCase {
  std::vector<const char*> arguments;  // after the program name
  bool ok;
  std::string file;
  std::string batch;
  std::string password;
  std::vector<std::string> tables;
};

TEST(CommandLine, TakesAFileWithTablesOrABatchList) {
  const CommandCase cases[] = {
      {{"a.mdb"}, true, "a.mdb", "", "", {}},
      {{"a.mdb", "--password", "p w", "T1", "Order Details"},
       true,
       "a.mdb",
       "",
       "p w",
       {"T1", "Order Details"}},
      {{"--password", "", "a.mdb"}, true, "a.mdb", "", "", {}},
      {{"--", "-odd.mdb", "--password"}, true, "-odd.mdb", "", "", {"--password"}},
      {{"-"}, true, "-", "", "", {}},
      {{"--batch", "list.txt", "--password", "x"}, true, "", "list.txt", "x", {}},
      {{}, false, "", "", "", {}},
      {{"--password"}, false, "", "", "", {}},
      {{"a.mdb", "--pass", "x"}, false, "", "", "", {}},
      {{"--batch", "list.txt", "a.mdb"}, false, "", "", "", {}},
      {{"--batch", "one", "--batch", "two"}, false, "", "", "", {}},
  };
  for (const CommandCase& c : cases) {
    std::vector<const char*> argv = {"jetdump"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    jetdump::CommandLine command;
    std::string error;
    const bool ok =
        jetdump::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &command, &error);
    ASSERT_EQ(ok, c.ok) << (c.arguments.empty() ? "(none)" : c.arguments[0]);
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(command.file, c.file);
    EXPECT_EQ(command.batch_list, c.batch);
    EXPECT_EQ(command.password, c.password);
    EXPECT_EQ(command.tables, c.tables);
  }
  const char* help[] = {"jetdump", "a.mdb", "--help"};
  jetdump::CommandLine command;
  std::string error;
  ASSERT_TRUE(jetdump::ParseCommandLine(3, help, &command, &error));
  EXPECT_TRUE(command.help);
}

}  // namespace
