// Legacy stores of the shapes real ones have, each in a few rows, through the built library (run
// by the host program): UIDLs that are NULL, empty or shared by several messages, repeated rows,
// ids held by two rows, and columns of other types than the usual ones. Each distinct message
// must arrive exactly once, column by column; the legacy store goes exactly when every one did;
// a second call, a legacy store restored after the migration, and a rerun after a run that saw
// only the first rows all write only what is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/endtoend/StoreFixture.h"
#include "tools/jetwriter/ExpectedRows.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"
#include "tools/jetwriter/StoredForm.h"

namespace fs = std::filesystem;
using jetwriter::ColumnType;
using jetwriter::GeneratedMessage;
using jetwriter::Value;

namespace {

constexpr uint64_t kSeed = 611;

// Column positions in the legacy table and in LegacyRow::values (which lacks f_id).
enum LegacyColumn { kId = 0, kDate = 7, kMimetext = 9 };
constexpr size_t kStoredMimetext = 15;

struct FixtureRow {
  std::vector<Value> cells;  // the legacy row
  LegacyRow expected;        // what the new store must hold for it
};

// The k-th generated message that no earlier row repeats, with a UIDL of its own; distinct
// from every other k.
GeneratedMessage Message(uint32_t k) {
  static const jetwriter::MessageGenerator generator(kSeed, 200);
  uint32_t found = 0;
  for (uint32_t index = 0;; ++index) {
    GeneratedMessage m = generator.Generate(index);
    if (m.message != index || found++ != k) continue;
    m.f_uidl = "uidl-" + std::to_string(k);
    m.f_id = static_cast<int32_t>(100 + 10 * k);
    return m;
  }
}

FixtureRow Row(const GeneratedMessage& m) { return {jetwriter::LegacyStoreRow(m), ExpectedRow(m)}; }

// `m` with another UIDL (nullopt: NULL).
GeneratedMessage WithUidl(GeneratedMessage m, std::optional<std::string> uidl) {
  m.f_uidl = std::move(uidl);
  return m;
}

struct ShapeCase {
  const char* name;
  std::function<void(jetwriter::TableSpec&)> columns;  // changes to the usual table; may be null
  std::function<std::vector<FixtureRow>()> rows;
  bool readable;  // every row can be read, so the migration can complete
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

void SetType(jetwriter::TableSpec& table, const char* column, ColumnType type) {
  for (jetwriter::ColumnSpec& definition : table.columns) {
    if (definition.name == column) definition.type = type;
  }
}

std::vector<ShapeCase> Cases() {
  return {
      {"NullAndEmptyUidls", nullptr,
       [] {
         std::vector<FixtureRow> rows;
         for (uint32_t k = 0; k < 6; ++k) {
           std::optional<std::string> uidl;  // three NULL
           if (k >= 3) uidl = "";            // two empty
           if (k == 5) uidl = "uidl-5";      // one of its own
           rows.push_back(Row(WithUidl(Message(k), uidl)));
         }
         return rows;
       },
       true},
      {"MessagesSharingAUidl", nullptr,
       [] {
         // The same message filed in another folder, and another account's message with the UIDL.
         GeneratedMessage copy = Message(0);
         copy.f_id = 500;
         copy.f_folderid = copy.f_folderid.value_or(0) + 1;
         copy.f_read = copy.f_read.value_or(0) == 0 ? 1 : 0;
         return std::vector<FixtureRow>{Row(Message(0)), Row(Message(1)), Row(copy),
                                        Row(WithUidl(Message(2), "uidl-0"))};
       },
       true},
      {"RepeatedRows", nullptr,
       [] {
         // Repeats under other ids; NULL and empty texts are the same content.
         GeneratedMessage again = Message(0), later = Message(0),
                          nulls = WithUidl(Message(1), std::nullopt),
                          empties = WithUidl(Message(1), "");
         again.f_id = 501;
         later.f_id = 503;
         nulls.f_cc.reset();
         empties.f_cc = "";
         empties.f_id = 502;
         return std::vector<FixtureRow>{Row(Message(0)), Row(nulls),   Row(again),
                                        Row(Message(2)), Row(empties), Row(later)};
       },
       true},
      {"RowsSharingAnId", nullptr,
       [] {
         std::vector<FixtureRow> rows = {Row(Message(0)), Row(Message(1)), Row(Message(2))};
         rows[1].cells[kId] = rows[0].cells[kId];
         rows[1].expected.legacyId = rows[0].expected.legacyId;
         return rows;
       },
       true},
      {"SourceInABinaryColumn",
       [](jetwriter::TableSpec& t) { SetType(t, "f_mimetext", ColumnType::kOle); },
       [] {
         std::vector<FixtureRow> rows;
         for (uint32_t k = 0; k < 3; ++k) {
           FixtureRow row = Row(Message(k));
           // Bytes no text encoding would keep: taken as they are.
           std::string bytes = jetwriter::StoredSource(Message(k).f_mimetext.value_or(""));
           bytes += std::string("\x00\x81\x8d\x90\x9d\xff\xfe", 7) + std::to_string(k);
           if (k == 2) bytes.clear();
           row.cells[kMimetext] = k == 2 ? Value::Null() : Value::Bytes(bytes);
           row.expected.values[kStoredMimetext] = bytes;
           rows.push_back(std::move(row));
         }
         return rows;
       },
       true},
      {"DateInADateTimeColumn",
       [](jetwriter::TableSpec& t) { SetType(t, "f_date", ColumnType::kDateTime); },
       [] {
         std::vector<FixtureRow> rows;
         for (uint32_t k = 0; k < 3; ++k) {
           FixtureRow row = Row(Message(k));
           row.cells[kDate] = Value::Real(39000.25 + k);  // a date, not seconds since 1970
           rows.push_back(std::move(row));
         }
         return rows;
       },
       false},
      {"NarrowIntegerColumns",
       [](jetwriter::TableSpec& t) {
         for (const char* column :
              {"f_folderid", "f_read", "f_attachmentcount", "f_hasbody", "f_deleted"}) {
           SetType(t, column, ColumnType::kInt16);
         }
       },
       [] {
         GeneratedMessage negative = Message(1);
         negative.f_folderid = -7;
         return std::vector<FixtureRow>{Row(Message(0)), Row(negative), Row(Message(2))};
       },
       true},
  };
}

class LegacyShapes : public testing::TestWithParam<ShapeCase> {
 protected:
  void SetUp() override {
    m_rows = GetParam().rows();
    m_table = jetwriter::LegacyStoreTable();
    if (GetParam().columns) GetParam().columns(m_table);
  }

  // Writes the legacy store of account `account` with the first `count` rows.
  void WriteLegacy(const std::string& account, size_t count) {
    const fs::path path = m_installation.LegacyStore(account);
    fs::create_directories(path.parent_path());
    fs::remove(path);
    jetwriter::WriterOptions options;
    options.password = jetwriter::kLegacyStorePassword;
    std::string error;
    auto writer = jetwriter::JetWriter::Create(path.string(), m_table, options, &error);
    ASSERT_TRUE(writer) << error;
    for (size_t n = 0; n < count; ++n)
      ASSERT_TRUE(writer->AppendRow(m_rows[n].cells, &error)) << error;
    ASSERT_TRUE(writer->Finish(&error)) << error;
  }

  // The rows the new store must hold after migrating the first `count` rows: none when the
  // rows cannot be read.
  std::vector<LegacyRow> Expected(size_t count) const {
    std::vector<LegacyRow> rows;
    for (size_t n = 0; n < count && GetParam().readable; ++n) rows.push_back(m_rows[n].expected);
    return rows;
  }

  // The new store of `account` holds the messages of the first `count` rows, each once.
  void ExpectHolds(const std::string& account, size_t count) const {
    const std::vector<LegacyRow> expected = Expected(count);
    EXPECT_EQ(CompareWithLegacyRows(
                  ReadNewStore(m_installation.NewStore(account)), expected.size(),
                  [&](size_t n) { return expected[n]; }, true),
              "");
  }

  Installation m_installation;
  jetwriter::TableSpec m_table;
  std::vector<FixtureRow> m_rows;
};

TEST_P(LegacyShapes, EveryMessageArrivesOnceAndTheLegacyStoreGoesOnlyThen) {
  const bool readable = GetParam().readable;
  const size_t all = m_rows.size();
  const int64_t messages = static_cast<int64_t>(DistinctMessages(Expected(all)));
  const fs::path legacy = m_installation.LegacyStore("acct");
  ASSERT_NO_FATAL_FAILURE(WriteLegacy("acct", all));
  const fs::path backup = m_installation.Root() / "backup.003";
  fs::copy_file(legacy, backup);

  EXPECT_EQ(m_installation.Convert("acct"), messages);
  ExpectHolds("acct", all);
  EXPECT_EQ(fs::exists(legacy), !readable);

  EXPECT_EQ(m_installation.Convert("acct"), 0) << "a second call";
  ExpectHolds("acct", all);

  // The legacy store restored after the migration: nothing new, and it goes again.
  fs::remove(legacy);
  fs::copy_file(backup, legacy);
  EXPECT_EQ(m_installation.Convert("acct"), 0) << "the legacy store restored";
  ExpectHolds("acct", all);
  EXPECT_EQ(fs::exists(legacy), !readable);
}

TEST_P(LegacyShapes, ARerunAfterAPartialRunWritesOnlyWhatIsMissing) {
  // A first run saw only the first rows (the rest arrived in the legacy store later).
  const bool readable = GetParam().readable;
  const size_t all = m_rows.size(), first = all / 2;
  ASSERT_NO_FATAL_FAILURE(WriteLegacy("acct", first));
  const int64_t early = static_cast<int64_t>(DistinctMessages(Expected(first)));
  EXPECT_EQ(m_installation.Convert("acct"), early);
  ExpectHolds("acct", first);

  ASSERT_NO_FATAL_FAILURE(WriteLegacy("acct", all));
  EXPECT_EQ(m_installation.Convert("acct"),
            static_cast<int64_t>(DistinctMessages(Expected(all))) - early);
  ExpectHolds("acct", all);
  EXPECT_EQ(fs::exists(m_installation.LegacyStore("acct")), !readable);
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyShapes, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                           return info.param.name;
                         });

}  // namespace
