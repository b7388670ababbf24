// Stores read back through the project's own Jet reader (platform/jet) give exactly the UTF-16
// they were written with: lone surrogates and U+0000 included, in every stored form of a text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "tests/jetwriter/ReadBack.h"
#include "tools/jetwriter/JetText.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace jetwriter_test {
namespace {

using jetwriter::ColumnType;
using jetwriter::TextCompression;
using jetwriter::Value;

std::u16string Utf16(const std::string& wtf8) {
  std::u16string units;
  EXPECT_TRUE(jetwriter::Wtf8ToUtf16(wtf8, &units)) << testing::PrintToString(wtf8);
  return units;
}

// Every row of the only table of the file at `path`, as the reader gives it.
std::vector<std::vector<jet::Value>> ReadRows(const std::string& path, const std::string& password,
                                              const char16_t* table_name) {
  jet::Error error = jet::Error::kOk;
  auto source = jet::OpenFileSource(path, &error);
  EXPECT_TRUE(source) << static_cast<int>(error);
  if (!source) return {};
  jet::OpenOptions options;
  options.password = Utf16(password);
  std::unique_ptr<jet::Database> database;
  EXPECT_EQ(jet::Database::Open(std::move(source), options, &database), jet::Error::kOk);
  if (!database) return {};
  std::unique_ptr<jet::Table> table;
  EXPECT_EQ(database->OpenTable(table_name, &table), jet::Error::kOk);
  if (!table) return {};
  std::vector<jet::RowLocation> locations;
  EXPECT_EQ(table->ListRows(&locations), jet::Error::kOk);
  std::vector<std::vector<jet::Value>> rows;
  for (const jet::RowLocation& location : locations) {
    rows.emplace_back();
    EXPECT_EQ(table->ReadRow(location, &rows.back()), jet::Error::kOk);
  }
  return rows;
}

struct TextCase {
  const char* name;
  std::string wtf8;
};

// Each text in a text and a memo column, under each compression policy.
TEST(JetReaderReadBack, LoneSurrogatesAndNulsReadBackAsWritten) {
  const TextCase cases[] = {
      {"lone_high_at_the_end", "subject \xED\xA0\xBD"},
      {"lone_low_at_the_start", "\xED\xB8\x80 after"},
      {"lone_high_before_a_pair", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
      {"nul_first", std::string("\0Return-Path: x", 15)},
      {"nul_inside", std::string("caf\xC3\xA9\0\xD0\x96", 8)},
      {"only_nuls", std::string(3, '\0')},
  };
  const jetwriter::TableSpec table{"t",
                                   {{"id", ColumnType::kAutoNumber},
                                    {"text", ColumnType::kText, 255},
                                    {"memo", ColumnType::kMemo}}};
  for (const TextCompression policy :
       {TextCompression::kLatin1Only, TextCompression::kWithToggles, TextCompression::kNever}) {
    TempFolder dir;
    jetwriter::WriterOptions options;
    options.text_compression = policy;
    std::vector<std::vector<Value>> rows;
    for (const TextCase& c : cases)
      rows.push_back({Value::Null(), Value::Text(c.wtf8), Value::Text(c.wtf8)});
    WriteTable(dir.File("t.mdb"), table, options, rows);
    const auto read = ReadRows(dir.File("t.mdb"), "", u"t");
    ASSERT_EQ(read.size(), rows.size()) << "policy " << static_cast<int>(policy);
    for (size_t n = 0; n < rows.size(); ++n) {
      for (size_t column : {1u, 2u}) {
        EXPECT_EQ(read[n][column].kind, jet::Value::Kind::kText);
        EXPECT_TRUE(read[n][column].text == Utf16(cases[n].wtf8))
            << cases[n].name << ", column " << column << ", policy " << static_cast<int>(policy);
      }
    }
  }
}

// A generated store: every text column of every row is the generated text, unit for unit.
TEST(JetReaderReadBack, GeneratedStoreHoldsExactlyTheGeneratedTexts) {
  TempFolder dir;
  jetwriter::LegacyStoreOptions options;
  options.messages = 1500;
  options.seed = 5;
  options.source_sizes = jetwriter::SourceSizes::kSmall;
  const std::string path = dir.File("mail.003");
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;
  const auto rows = ReadRows(path, options.password, u"t_emails");
  ASSERT_EQ(rows.size(), options.messages);

  const jetwriter::MessageGenerator generator(options.seed, options.messages, options.source_sizes);
  size_t lone_surrogates = 0, nuls = 0, non_bmp_sources = 0;
  for (uint32_t index = 0; index < options.messages; ++index) {
    const jetwriter::GeneratedMessage m = generator.Generate(index);
    const std::vector<Value> written = jetwriter::LegacyStoreRow(m);
    ASSERT_EQ(rows[index].size(), written.size());
    ASSERT_EQ(rows[index][0].integer, m.f_id);
    for (size_t column = 0; column < written.size(); ++column) {
      if (written[column].kind != Value::Kind::kText) continue;
      const std::u16string units = Utf16(written[column].text);
      ASSERT_EQ(rows[index][column].kind, jet::Value::Kind::kText) << "row " << index;
      ASSERT_TRUE(rows[index][column].text == units) << "row " << index << ", column " << column;
    }
    if (m.f_subject) {
      const std::u16string subject = Utf16(*m.f_subject);
      lone_surrogates += !subject.empty() && subject.back() >= 0xD800 && subject.back() <= 0xDBFF;
    }
    if (m.f_mimetext) {
      const std::u16string source = Utf16(*m.f_mimetext);
      nuls += source.find(char16_t{0}) != std::u16string::npos;
      non_bmp_sources += source.size() > static_cast<size_t>(m.f_size.value_or(0));
    }
  }
  // The store holds the shapes this test is about.
  EXPECT_GT(lone_surrogates, 0u);
  EXPECT_GT(nuls, 0u);
  EXPECT_GT(non_bmp_sources, 0u);
}

}  // namespace
}  // namespace jetwriter_test
