// Reading rows by location: the cost of one row, rows that are not there,
// moved rows that loop, tables outliving their database, names.
#include <gtest/gtest.h>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/JetFormat.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/jet/JetTestSupport.h"
#include "tools/jetwriter/JetWriter.h"

namespace jet_test {
namespace {

using jet::Error;

// Counts the reads that reach the file.
class CountingSource : public jet::PageSource {
 public:
  explicit CountingSource(std::vector<uint8_t> bytes)
      : inner_(jet::MemorySource(std::move(bytes))) {}
  uint64_t Size() const override { return inner_->Size(); }
  bool Read(uint64_t offset, void* out, size_t length) override {
    ++*reads_;
    return inner_->Read(offset, out, length);
  }
  std::shared_ptr<size_t> reads() const { return reads_; }

 private:
  std::unique_ptr<jet::PageSource> inner_;
  std::shared_ptr<size_t> reads_ = std::make_shared<size_t>(0);
};

constexpr char kNorthwind[] = "mdbtestdata/data/nwind.mdb";

// Locations found by one scan are read later, each alone: a row costs its
// page, perhaps the page it was moved to, and its long values' pages.
TEST(RowCostTest, OneRowReadsItsOwnPagesOnly) {
  SKIP_WITHOUT_SAMPLES();
  const std::vector<uint8_t> image = ReadFileBytes(SamplePath(kNorthwind));
  std::unique_ptr<jet::Database> scanned;
  ASSERT_EQ(OpenImage(image, &scanned), Error::kOk);
  struct Case {
    const char* table;
    size_t most_reads;
  };
  // Employees rows hold a photo of about 21 KB: a chain over 11 pages.
  for (const Case& c : {Case{"Order Details", 2}, Case{"Employees", 2 + 12 + 1}}) {
    std::unique_ptr<jet::Table> table;
    ASSERT_EQ(scanned->OpenTable(Utf16(c.table), &table), Error::kOk);
    std::vector<jet::RowLocation> rows;
    ASSERT_EQ(table->ListRows(&rows), Error::kOk);
    ASSERT_GT(rows.size(), 2u);

    auto source = std::make_unique<CountingSource>(image);
    const std::shared_ptr<size_t> reads = source->reads();
    std::unique_ptr<jet::Database> fresh;
    ASSERT_EQ(jet::Database::Open(std::move(source), jet::OpenOptions(), &fresh), Error::kOk);
    ASSERT_EQ(fresh->OpenTable(Utf16(c.table), &table), Error::kOk);
    for (const jet::RowLocation& row : {rows.back(), rows[rows.size() / 2]}) {
      *reads = 0;
      std::vector<jet::Value> values;
      ASSERT_EQ(table->ReadRow(row, &values), Error::kOk);
      EXPECT_LE(*reads, c.most_reads) << c.table;
    }
  }
}

TEST(RowLocationTest, RowsThatAreNotThere) {
  SKIP_WITHOUT_SAMPLES();
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenSample("jackcess/src/test/data/V2000/delTestV2000.mdb", "", &database), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"Table", &table), Error::kOk);
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  ASSERT_FALSE(rows.empty());
  std::vector<jet::Value> values;
  const jet::RowLocation live = rows.front();
  std::vector<jet::RowLocation> absent = {
      {live.page, 255},  // past the page's last row
      {1, 0},            // a page of another owner
      {0x00FFFFFF, 0},   // beyond the file
  };
  // Rows the scan skipped on the table's own pages are deleted.
  for (uint16_t row = 0; row < 64; ++row) {
    bool listed = false;
    for (const auto& r : rows) listed |= r.page == live.page && r.row == row;
    if (!listed) absent.push_back({live.page, row});
  }
  for (const jet::RowLocation& row : absent) {
    EXPECT_EQ(table->ReadRow(row, &values), Error::kNoSuchRow) << row.page << "/" << row.row;
  }
  jet::Value value;
  EXPECT_EQ(table->ReadValue(live, table->columns().size(), &value), Error::kNotFound);
}

TEST(RowLocationTest, ReadValueAgreesWithReadRow) {
  SKIP_WITHOUT_SAMPLES();
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenSample("jackcess/src/test/data/V2003/test2V2003.mdb", "", &database), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"MSP_PROJECTS", &table), Error::kOk);
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  ASSERT_EQ(rows.size(), 1u);
  std::vector<jet::Value> values;
  ASSERT_EQ(table->ReadRow(rows[0], &values), Error::kOk);
  for (size_t i = 0; i < values.size(); ++i) {
    jet::Value value;
    ASSERT_EQ(table->ReadValue(rows[0], i, &value), Error::kOk) << i;
    EXPECT_EQ(value.kind, values[i].kind) << i;
    EXPECT_EQ(value.integer, values[i].integer) << i;
    EXPECT_EQ(value.text, values[i].text) << i;
    EXPECT_EQ(value.bytes, values[i].bytes) << i;
  }
}

// A moved row whose pointer leads back to itself fails instead of hanging.
TEST(RowLocationTest, MovedRowThatLoops) {
  SKIP_WITHOUT_SAMPLES();
  const std::string file = "jackcess/src/test/data/V2000/overflowTestV2000.mdb";
  std::vector<uint8_t> image = ReadFileBytes(SamplePath(file));
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenImage(image, &database), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"Table1", &table), Error::kOk);
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  // Point every lookup row of the table's pages at itself.
  size_t patched = 0;
  std::vector<size_t> patched_rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t page = size_t{rows[i].page} * 4096;
    const size_t word_at = page + 14 + size_t{2} * rows[i].row;
    const uint16_t word = static_cast<uint16_t>(image[word_at] | (image[word_at + 1] << 8));
    if ((word & 0x4000) == 0) continue;
    const size_t start = page + (word & 0x1FFF);
    const uint32_t self = (rows[i].page << 8) | rows[i].row;
    for (int k = 0; k < 4; ++k) image[start + k] = static_cast<uint8_t>(self >> (8 * k));
    ++patched;
    patched_rows.push_back(i);
  }
  ASSERT_GT(patched, 0u);
  ASSERT_EQ(OpenImage(image, &database), Error::kOk);
  ASSERT_EQ(database->OpenTable(u"Table1", &table), Error::kOk);
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  std::vector<jet::Value> values;
  for (size_t i : patched_rows) EXPECT_EQ(table->ReadRow(rows[i], &values), Error::kDamaged);
}

TEST(TableLifetimeTest, TableOutlivesItsDatabase) {
  SKIP_WITHOUT_SAMPLES();
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenSample("jackcess/src/test/data/V2000/testV2000.mdb", "", &database), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"Table1", &table), Error::kOk);
  database.reset();
  std::vector<std::vector<jet::Value>> rows;
  ASSERT_EQ(ReadAllRows(*table, &rows), Error::kOk);
  EXPECT_EQ(rows.size(), 2u);
}

TEST(TableNameTest, FoundWithoutRegardToCase) {
  SKIP_WITHOUT_SAMPLES();
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenSample(kNorthwind, "", &database), Error::kOk);
  for (const char16_t* name : {u"order details", u"ORDER DETAILS", u"UMSÄTZE", u"umsätze"}) {
    std::unique_ptr<jet::Table> table;
    ASSERT_EQ(database->OpenTable(name, &table), Error::kOk) << Utf8(name);
    EXPECT_NE(table->name(), name);  // the catalog's own spelling
  }
  std::unique_ptr<jet::Table> table;
  EXPECT_EQ(database->OpenTable(u"Order Detail", &table), Error::kNoSuchTable);
  EXPECT_EQ(database->OpenTable(u"MSysObjects", &table), Error::kNoSuchTable);
}

// A Yes/No column added after a row was written has no bit in that row: it
// reads as No, as Jet gives it (mdbtools prints 0), never as NULL. The older
// row is made by lowering a written row's column count below the column's
// number (the null mask keeps its one byte).
TEST(OlderRowTest, YesNoColumnAddedLaterIsNo) {
  TempFolder folder;
  const std::string path = folder.File("older.mdb");
  const jetwriter::TableSpec layout{"t",
                                    {{"id", jetwriter::ColumnType::kInt32},
                                     {"name", jetwriter::ColumnType::kText, 20},
                                     {"flag", jetwriter::ColumnType::kBoolean}}};
  std::string error;
  auto writer = jetwriter::JetWriter::Create(path, layout, jetwriter::WriterOptions(), &error);
  ASSERT_NE(writer, nullptr) << error;
  for (int id : {1, 2}) {
    ASSERT_TRUE(writer->AppendRow(
        {jetwriter::Value::Int(id), jetwriter::Value::Text("a"), jetwriter::Value::Bool(true)},
        &error))
        << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
  std::vector<uint8_t> image = ReadFileBytes(path);

  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenImage(image, &database), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"t", &table), Error::kOk);
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  ASSERT_EQ(rows.size(), 2u);
  uint8_t* page = image.data() + size_t{rows[0].page} * jet::kJet4Format.page_size;
  const size_t start =
      jet::Load16(page + jet::kJet4Format.data_row_offsets + size_t{2} * rows[0].row) &
      jet::kRowOffsetMask;
  ASSERT_EQ(jet::Load16(page + start), 3);
  jet::Store16(page + start, 2);

  ASSERT_EQ(OpenImage(image, &database), Error::kOk);
  ASSERT_EQ(database->OpenTable(u"t", &table), Error::kOk);
  std::vector<std::vector<jet::Value>> values;
  ASSERT_EQ(ReadAllRows(*table, &values), Error::kOk);
  ASSERT_EQ(values.size(), 2u);
  const int flag = ColumnIndex(*table, "flag");
  ASSERT_GE(flag, 0);
  EXPECT_EQ(values[0][static_cast<size_t>(flag)].kind, jet::Value::Kind::kBoolean);
  EXPECT_EQ(values[0][static_cast<size_t>(flag)].integer, 0);
  EXPECT_EQ(values[1][static_cast<size_t>(flag)].kind, jet::Value::Kind::kBoolean);
  EXPECT_EQ(values[1][static_cast<size_t>(flag)].integer, 1);
  EXPECT_EQ(Utf8(values[0][1].text), "a");
}

}  // namespace
}  // namespace jet_test
