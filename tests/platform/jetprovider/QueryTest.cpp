// Query results over a fake reader: what the provider reads, and when.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/jetprovider/AdoInterfaces.h"
#include "platform/jetprovider/CellVariant.h"
#include "platform/jetprovider/Counters.h"
#include "platform/jetprovider/Errors.h"
#include "platform/jetprovider/ProviderFaults.h"
#include "platform/jetprovider/Query.h"
#include "tests/platform/jetprovider/FakeReader.h"

namespace {

using jet::ColumnType;
using Kind = jet::Value::Kind;
using jetprovider::DatabaseSession;
using jetprovider::ProviderFault;
using jetprovider::QueryResult;
using jetprovider::ScopedProviderFault;
using provider_test::FakeDatabaseData;
using provider_test::FakeTableData;
using provider_test::IntegerValue;
using provider_test::MakeColumn;
using provider_test::TextValue;

// t(f_id Long, f_folder Integer, f_uidl Text, f_mimetext Memo) with ids
// 7, 3, 9, 5 and folders 1, NULL, 1, 2.
class QueryTest : public ::testing::Test {
 protected:
  // The ids are out of numeric order so that tests can tell scan order from sorted order. A folder
  // of -1 stands for NULL and becomes an empty Value. Each uidl ends in the digit of its id, which
  // works because the ids have one digit.
  QueryTest() {
    table_ = std::make_shared<FakeTableData>();
    table_->name = u"t_emails";
    table_->columns = {
        MakeColumn(u"f_id", ColumnType::kInt32), MakeColumn(u"f_folder", ColumnType::kInt16),
        MakeColumn(u"f_uidl", ColumnType::kText), MakeColumn(u"f_mimetext", ColumnType::kMemo)};
    const int64_t ids[] = {7, 3, 9, 5};
    const int64_t folders[] = {1, -1, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
      table_->rows.push_back(
          {IntegerValue(Kind::kInt32, ids[i]),
           folders[i] < 0 ? jet::Value() : IntegerValue(Kind::kInt16, folders[i]),
           TextValue(u"uidl-" + std::u16string(1, static_cast<char16_t>(u'0' + ids[i]))),
           TextValue(u"body")});
    }
    database_ = std::make_shared<FakeDatabaseData>();
    database_->tables.push_back(table_);
    session_ = DatabaseSession::Adopt(provider_test::MakeFakeDatabase(database_));
  }

  // Only for statements that should succeed. It returns a value, so it uses EXPECT rather than
  // ASSERT; a failure is reported and the test goes on with whatever result it got.
  std::unique_ptr<QueryResult> Run(const std::u16string& statement) {
    std::unique_ptr<QueryResult> result;
    const HRESULT status = QueryResult::Run(session_, statement, &result);
    EXPECT_EQ(status, S_OK) << std::string(statement.begin(), statement.end());
    return result;
  }

  // Returns the status for the caller to compare, and checks that a failed statement hands over no
  // result.
  HRESULT RunFails(const std::u16string& statement) {
    std::unique_ptr<QueryResult> result;
    const HRESULT status = QueryResult::Run(session_, statement, &result);
    EXPECT_EQ(result, nullptr);
    return status;
  }

  // Takes both integer widths, as f_id is a Long and f_folder an Integer. Another type gives -999,
  // which none of the rows holds, so the caller's comparison fails.
  static int64_t IntegerAt(QueryResult& result, size_t row, size_t position) {
    VARIANT value;
    EXPECT_EQ(result.GetValue(row, position, &value), S_OK);
    int64_t integer = value.vt == VT_I4 ? value.lVal : value.vt == VT_I2 ? value.iVal : -999;
    VariantClear(&value);
    return integer;
  }

  // The tests keep these references to the data behind the session, to read its call counters and
  // to set errors between statements.
  std::shared_ptr<FakeTableData> table_;
  std::shared_ptr<FakeDatabaseData> database_;
  std::shared_ptr<DatabaseSession> session_;
};

// No index of the file is known, so a lookup costs what Jet's costs without
// one: a scan reading the key column of every row, each time.
TEST_F(QueryTest, EveryLookupScansTheTableAgain) {
  // A round makes four lookups over four rows: 4 listings and 16 key reads after the first, 12 and
  // 48 after the third. An index or cache kept between lookups would break these numbers.
  for (int round = 1; round <= 3; ++round) {
    for (int64_t id : {7, 3, 9, 5}) {
      auto result = Run(u"SELECT * FROM T_EMAILS WHERE F_ID = " +
                        std::u16string(1, static_cast<char16_t>(u'0' + id)));
      ASSERT_EQ(result->row_count(), 1u);
      EXPECT_EQ(IntegerAt(*result, 0, 0), id);
    }
    EXPECT_EQ(table_->list_calls, 4 * round);
    EXPECT_EQ(table_->read_value_calls[0], 4 * 4 * round);  // the key of every row, per lookup
  }
  // One session opens the table once for all twelve lookups.
  EXPECT_EQ(database_->open_table_calls, 1);
  EXPECT_EQ(Run(u"SELECT * FROM t_emails WHERE f_id = 4")->row_count(), 0u);
  // Cut to 32 bits this number would be 7 and match the first row, so the key must be compared at
  // full width.
  EXPECT_EQ(Run(u"SELECT * FROM t_emails WHERE f_id = 4294967303")->row_count(), 0u);  // 2^32 + 7
}

TEST_F(QueryTest, LookupGivesEveryMatchInScanOrderAndNeverANull) {
  auto ones = Run(u"SELECT f_id FROM t_emails WHERE f_folder = 1");
  ASSERT_EQ(ones->row_count(), 2u);
  EXPECT_EQ(IntegerAt(*ones, 0, 0), 7);
  EXPECT_EQ(IntegerAt(*ones, 1, 0), 9);
  // Row 1 has a NULL folder; were NULL read as 0, it would be found here.
  EXPECT_EQ(Run(u"SELECT f_id FROM t_emails WHERE f_folder = 0")->row_count(), 0u);
  EXPECT_EQ(Run(u"SELECT f_id FROM t_emails WHERE f_folder = 2")->row_count(), 1u);
}

TEST_F(QueryTest, AScanReadsOnlyTheSelectedColumnsOfTheRowsVisited) {
  auto ids = Run(u"SELECT f_id FROM t_emails");
  ASSERT_EQ(ids->row_count(), 4u);
  ASSERT_EQ(ids->column_count(), 1u);
  EXPECT_EQ(table_->ReadValueCalls(), 0);  // nothing read before it is asked for
  std::vector<int64_t> seen;
  for (size_t row = 0; row < ids->row_count(); ++row) {
    seen.push_back(IntegerAt(*ids, row, 0));
    // Were the value not kept, the counts below would be 8 instead of 4.
    IntegerAt(*ids, row, 0);  // the same row again: no new read
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{7, 3, 9, 5}));
  EXPECT_EQ(table_->read_value_calls[0], 4);
  EXPECT_EQ(table_->ReadValueCalls(), 4);  // never the memo
  EXPECT_EQ(table_->read_row_calls, 0);
}

// Eight values from two rows cost two row reads. The other two rows are not asked for and so not
// read.
TEST_F(QueryTest, AWholeRowIsReadOncePerRowWhateverIsAskedOfIt) {
  auto all = Run(u"SELECT * FROM t_emails");
  ASSERT_EQ(all->column_count(), 4u);
  for (size_t row = 0; row < 2; ++row) {
    for (size_t position = 0; position < 4; ++position) {
      VARIANT value;
      ASSERT_EQ(all->GetValue(row, position, &value), S_OK);
      VariantClear(&value);
    }
  }
  EXPECT_EQ(table_->read_row_calls, 2);
  VARIANT value;
  // Rows and positions both run from 0 to 3, so 4 is the first index outside.
  EXPECT_EQ(all->GetValue(4, 0, &value), DISP_E_BADINDEX);
  EXPECT_EQ(all->GetValue(0, 4, &value), DISP_E_BADINDEX);
}

TEST_F(QueryTest, AColumnListSelectsInItsOwnOrderAndFindsNamesWithoutRegardToCase) {
  auto result = Run(u"SELECT [F_UIDL], f_id FROM t_emails");
  ASSERT_EQ(result->column_count(), 2u);
  EXPECT_EQ(result->column(0).name, u"f_uidl");
  // A value no column has, so the check below shows that FindColumn wrote the position.
  size_t position = 99;
  ASSERT_TRUE(result->FindColumn(u"F_ID", &position));
  EXPECT_EQ(position, 1u);
  // The table has this column, but the statement does not select it; names are looked up in the
  // result, not in the table.
  EXPECT_FALSE(result->FindColumn(u"f_mimetext", &position));
  EXPECT_EQ(IntegerAt(*result, 1, 1), 3);
}

TEST_F(QueryTest, AReadErrorDuringALookupFailsItAndEveryLookupReadsAgain) {
  // The match for id 7 is at row 0 and the error at row 2, so this also shows that a lookup goes
  // on past its first match to the end of the table.
  table_->read_value_fails_at_row = 2;
  EXPECT_EQ(RunFails(u"SELECT * FROM t_emails WHERE f_id = 7"), jetprovider::kResultDamagedFile);
  const int reads = table_->ReadValueCalls();
  EXPECT_EQ(RunFails(u"SELECT * FROM t_emails WHERE f_id = 7"), jetprovider::kResultDamagedFile);
  // Twice the reads means the second lookup started afresh and did not answer from a remembered
  // failure.
  EXPECT_EQ(table_->ReadValueCalls(), 2 * reads);
}

// A partial list would look like a smaller table, so both a scan and a lookup must return the
// error itself. Each attempt asks for the listing again.
TEST_F(QueryTest, AFailedListingFailsTheStatementRatherThanGivingPartOfTheRows) {
  table_->list_error = jet::Error::kDamaged;
  EXPECT_EQ(RunFails(u"SELECT f_id FROM t_emails"), jetprovider::kResultDamagedFile);
  EXPECT_EQ(RunFails(u"SELECT * FROM t_emails WHERE f_id = 7"), jetprovider::kResultDamagedFile);
  EXPECT_EQ(table_->list_calls, 2);
}

// Running the statement reads no values, so the error appears only when row 1 is asked for, and
// row 2 can still be read after it.
TEST_F(QueryTest, AReadErrorFailsTheValueNotTheResult) {
  table_->read_value_fails_at_row = 1;
  auto ids = Run(u"SELECT f_id FROM t_emails");
  VARIANT value;
  EXPECT_EQ(ids->GetValue(1, 0, &value), jetprovider::kResultDamagedFile);
  EXPECT_EQ(IntegerAt(*ids, 2, 0), 9);
}

TEST_F(QueryTest, StatementsItCannotRunFailWithTheirResult) {
  struct Case {
    const char16_t* statement;
    HRESULT result;
  };
  // The cases cover the text itself, the kind of statement, the table, the selected and searched
  // columns, and the column's type: an integer key cannot be looked up in a Text or Memo column.
  // COUNT(*) needs an existing table like any SELECT, and COUNT of a column is refused as a syntax
  // error.
  const Case cases[] = {
      {u"", DB_E_NOCOMMAND},
      {u"SELECT * FROM", DB_E_ERRORSINCOMMAND},
      {u"UPDATE t_emails SET f_folder = 1", jetprovider::kResultReadOnly},
      {u"SELECT * FROM t_other", DB_E_NOTABLE},
      {u"SELECT f_id, f_nothing FROM t_emails", DB_E_BADCOLUMNID},
      {u"SELECT * FROM t_emails WHERE f_nothing = 1", DB_E_BADCOLUMNID},
      {u"SELECT * FROM t_emails WHERE f_uidl = 1", DB_E_CANTCONVERTVALUE},
      {u"SELECT * FROM t_emails WHERE f_mimetext = 1", DB_E_CANTCONVERTVALUE},
      {u"SELECT COUNT(*) FROM t_other", DB_E_NOTABLE},
      {u"SELECT COUNT(f_id) FROM t_emails", DB_E_ERRORSINCOMMAND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunFails(c.statement), c.result)
        << std::string(c.statement, c.statement + std::char_traits<char16_t>::length(c.statement));
  }
}

// The count is the one the table's definition keeps, not the listing's: here
// it says 6 where the scan would find 4.
TEST_F(QueryTest, ACountOfRowsIsTheStoredCountAsOneLongReadWithoutAScan) {
  table_->stored_row_count = 6;
  // Clears what earlier statements left in the counters, so the checks below can expect absolute
  // numbers.
  jetprovider::ResetRunCounts();
  const std::u16string statement = u"select count(*) from T_EMAILS";
  auto count = Run(statement);
  ASSERT_EQ(count->row_count(), 1u);
  ASSERT_EQ(count->column_count(), 1u);
  EXPECT_EQ(count->column(0).name, u"Expr1000");
  EXPECT_EQ(jetprovider::FieldTypeOf(count->column(0)), adInteger);
  VARIANT value;
  ASSERT_EQ(count->GetValue(0, 0, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 6);
  EXPECT_EQ(count->GetValue(1, 0, &value), DISP_E_BADINDEX);
  EXPECT_EQ(table_->list_calls, 0);
  EXPECT_EQ(table_->read_row_calls + table_->ReadValueCalls(), 0);
  EXPECT_EQ(jetprovider::StatementRuns(statement), 1u);
  EXPECT_EQ(jetprovider::TableScans(), 0u);

  // Starting over reads the count again.
  table_->stored_row_count = 2;
  // Two reads of the stored count are expected in all, one from the first run and one from this;
  // asking for the value adds none.
  ASSERT_EQ(count->Rerun(), S_OK);
  EXPECT_EQ(IntegerAt(*count, 0, 0), 2);
  EXPECT_EQ(table_->stored_count_calls, 2);
  EXPECT_EQ(jetprovider::StatementRuns(statement), 2u);

  // A count that cannot be read again leaves the last one read.
  table_->stored_count_error = jet::Error::kIo;
  EXPECT_EQ(count->Rerun(), jetprovider::kResultReadFault);
  EXPECT_EQ(IntegerAt(*count, 0, 0), 2);
}

TEST_F(QueryTest, ACountTheDefinitionCannotGiveFailsTheStatement) {
  table_->stored_count_error = jet::Error::kDamaged;
  EXPECT_EQ(RunFails(u"SELECT COUNT(*) FROM t_emails"), jetprovider::kResultDamagedFile);
  // With the error cleared, the next failure can come only from the size of the count.
  table_->stored_count_error = jet::Error::kOk;
  // A Long holds no more; no Jet file holds so many rows.
  table_->stored_row_count = 0x80000000u;
  EXPECT_EQ(RunFails(u"SELECT COUNT(*) FROM t_emails"), jetprovider::kResultDamagedFile);
  table_->stored_row_count = 0x7FFFFFFFu;
  EXPECT_EQ(IntegerAt(*Run(u"SELECT COUNT(*) FROM t_emails"), 0, 0), 0x7FFFFFFF);
  table_->stored_row_count = 0;
  EXPECT_EQ(IntegerAt(*Run(u"SELECT COUNT(*) FROM t_emails"), 0, 0), 0);
}

// Each statement runs and scans as it would; only what it hands over is
// dropped, by the faults that cover it.
TEST_F(QueryTest, AProviderFaultEmptiesTheResultsItCovers) {
  struct Case {
    ProviderFault fault;
    size_t scanned, looked_up;  // rows handed over
    bool counted;               // COUNT(*) hands over its row, the true count
  };
  const Case cases[] = {
      {ProviderFault::kNone, 4, 1, true},
      {ProviderFault::kNoTableRows, 0, 0, true},
      {ProviderFault::kNoRowsAtAll, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ScopedProviderFault fault(c.fault);
    // The cases share one table, so each measures from the listings made before it.
    const int listings = table_->list_calls;
    auto scan = Run(u"SELECT f_id FROM t_emails");
    EXPECT_EQ(scan->row_count(), c.scanned);
    ASSERT_EQ(scan->Rerun(), S_OK);
    EXPECT_EQ(scan->row_count(), c.scanned);
    EXPECT_EQ(Run(u"SELECT * FROM t_emails WHERE f_id = 9")->row_count(), c.looked_up);
    // The first run, the rerun and the lookup each list the table once, even where their rows are
    // then dropped. The count that follows is left out, as it does not scan.
    EXPECT_EQ(table_->list_calls, listings + 3);
    auto count = Run(u"SELECT COUNT(*) FROM t_emails");
    // A covered count has no row at all, which differs from a row holding 0.
    ASSERT_EQ(count->row_count(), c.counted ? 1u : 0u);
    if (c.counted) {
      EXPECT_EQ(IntegerAt(*count, 0, 0), 4);
    }
  }
  EXPECT_EQ(jetprovider::CurrentProviderFault(), ProviderFault::kNone);
}

// Faults nest: the end of the inner scope brings back the outer one, not kNone. The inner one
// empties a count as well, the outer one only table rows.
TEST_F(QueryTest, AProviderFaultHoldsForTheRunsWhileItIsSet) {
  std::unique_ptr<QueryResult> scan;
  {
    ScopedProviderFault outer(ProviderFault::kNoTableRows);
    {
      ScopedProviderFault inner(ProviderFault::kNoRowsAtAll);
      EXPECT_EQ(Run(u"SELECT COUNT(*) FROM t_emails")->row_count(), 0u);
    }
    EXPECT_EQ(jetprovider::CurrentProviderFault(), ProviderFault::kNoTableRows);
    EXPECT_EQ(Run(u"SELECT COUNT(*) FROM t_emails")->row_count(), 1u);
    scan = Run(u"SELECT f_id FROM t_emails");
    EXPECT_EQ(scan->row_count(), 0u);
  }
  EXPECT_EQ(jetprovider::CurrentProviderFault(), ProviderFault::kNone);
  // The fault applies to a run, not to the result made under it: once it is gone, the same result
  // gets its four rows on a rerun.
  ASSERT_EQ(scan->Rerun(), S_OK);
  EXPECT_EQ(scan->row_count(), 4u);
}

// The result shares ownership of the session, so the fake database must survive the reset and go
// only with the result. The fixture still holds the data object, which is why its `destroyed` flag
// can be read afterwards.
TEST_F(QueryTest, AResultKeepsItsDatabaseOpenAfterTheSessionIsDropped) {
  auto result = Run(u"SELECT f_id FROM t_emails");
  session_.reset();
  EXPECT_FALSE(database_->destroyed);
  EXPECT_EQ(IntegerAt(*result, 3, 0), 5);
  result.reset();
  EXPECT_TRUE(database_->destroyed);
}

}  // namespace
