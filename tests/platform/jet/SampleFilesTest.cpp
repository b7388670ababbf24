// Every sample file: its Jet version, its user tables with their row counts
// and the longest value of its memo columns, as the sample manifest states.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/platform/jet/JetTestSupport.h"

namespace jet_test {
namespace {

// One expected result per sample file. The strings stay in the manifest's compact form and are
// taken apart by SplitList and NameAndCount while the test runs. A row with version 0 ends at the
// failed open, so its tables and memos are never compared.
struct SampleCase {
  // Path handed to OpenSample, and also the source of the test's name. CaseName turns punctuation
  // into underscores, so two paths must differ in more than that, because GoogleTest requires
  // unique parameter names.
  const char* file;
  int version;  // 0: not a Jet 3 or Jet 4 file
  const char* password;
  // Names are compared as UTF-8 with Utf8(name), hence the u8 literals for names such as Umsätze.
  // They convert to const char* only before C++20, where u8 literals became char8_t. A table name
  // containing a comma cannot be written here, since SplitList cuts at every comma.
  const char* tables;  // "name:rows, ..."
  // Chooses the comparison: true demands exactly the listed tables, false only that the listed
  // ones exist with their row counts.
  bool complete;       // false: the manifest names only the first tables
  // Checked in one direction only: a memo column that is not listed here goes unnoticed, whatever
  // its length. The length is the value's text.size().
  const char* memos;   // "table.column:longest, ..."
};

// From the manifest's "All files" table. It lists tables in the order
// mdbtools shows them, which puts catalog rows that were moved (lookup rows)
// last; the reader keeps them in their place, so only the sets are compared.
const SampleCase kSamples[] = {
    {"JetToObjects/src/JetToObjects.Tests/database.mdb", 4, "", u8"Products:0", true, ""},
    {"JetToObjects/src/JetToObjects.Tests/password-database.mdb", 4, "abcd1234", u8"Products:0",
     true, ""},
    {"access_parser/examples/test.mdb", 4, "", u8"ClarotyTable:2", true, ""},
    {"jackcess/src/main/resources/com/healthmarketscience/jackcess/empty.mdb", 4, "", u8"", true,
     ""},
    {"jackcess/src/main/resources/com/healthmarketscience/jackcess/empty2003.mdb", 4, "", u8"",
     true, ""},
    {"jackcess/src/test/data/V1997/compIndexTestV1997.mdb", 3, "", u8"Table1:512", true, ""},
    {"jackcess/src/test/data/V1997/delColTestV1997.mdb", 3, "", u8"Table1:2", true, ""},
    {"jackcess/src/test/data/V1997/delTestV1997.mdb", 3, "", u8"Table:2", true, ""},
    {"jackcess/src/test/data/V1997/indexTestV1997.mdb", 3, "", u8"Table1:4, Table2:3, Table3:4",
     true, ""},
    {"jackcess/src/test/data/V1997/overflowTestV1997.mdb", 3, "", u8"Table1:7", true, ""},
    {"jackcess/src/test/data/V1997/queryTestV1997.mdb", 3, "", u8"Table1:0, Table2:0, Table3:0",
     true, ""},
    {"jackcess/src/test/data/V1997/test2V1997.mdb", 3, "", u8"MSP_PROJECTS:1", true,
     "MSP_PROJECTS.PROJ_PROP_AUTHOR:348, MSP_PROJECTS.PROJ_PROP_COMPANY:1, "
     "MSP_PROJECTS.PROJ_INFO_CAL_NAME:8, MSP_PROJECTS.PROJ_PROP_TITLE:8"},
    {"jackcess/src/test/data/V1997/testIndexCodesV1997.mdb", 3, "",
     u8"Table1:275, Table1_desc:275, Table10:5, Table11:52, Table12:10, Table12_asc_desc:10, "
     u8"Table12_desc_asc:10, Table13:20, Table13_desc:20, Table14:256",
     false, ""},
    {"jackcess/src/test/data/V1997/testV1997.mdb", 3, "",
     u8"Table1:2, Table2:0, Table3:0, Table4:0", true, ""},
    {"jackcess/src/test/data/V2000/bigIndexTestV2000.mdb", 4, "", u8"Table1:0", true, ""},
    {"jackcess/src/test/data/V2000/compIndexTestV2000.mdb", 4, "", u8"Table1:512", true, ""},
    {"jackcess/src/test/data/V2000/delColTestV2000.mdb", 4, "", u8"Table1:2", true, ""},
    {"jackcess/src/test/data/V2000/delTestV2000.mdb", 4, "", u8"Table:2", true, ""},
    {"jackcess/src/test/data/V2000/fixedNumericTestV2000.mdb", 4, "", u8"test:1", true,
     "test.col1:9"},
    {"jackcess/src/test/data/V2000/fixedTextTestV2000.mdb", 4, "", u8"users:2", true, ""},
    {"jackcess/src/test/data/V2000/indexCursorTestV2000.mdb", 4, "", u8"test:0", true, ""},
    {"jackcess/src/test/data/V2000/indexTestV2000.mdb", 4, "", u8"Table1:4, Table2:3, Table3:4",
     true, ""},
    {"jackcess/src/test/data/V2000/overflowTestV2000.mdb", 4, "", u8"Table1:7", true, ""},
    {"jackcess/src/test/data/V2000/queryTestV2000.mdb", 4, "", u8"Table1:0, Table2:0, Table3:0",
     true, ""},
    {"jackcess/src/test/data/V2000/test2V2000.mdb", 4, "", u8"MSP_PROJECTS:1", true,
     "MSP_PROJECTS.PROJ_PROP_AUTHOR:348, MSP_PROJECTS.PROJ_PROP_COMPANY:1, "
     "MSP_PROJECTS.PROJ_INFO_CAL_NAME:8, MSP_PROJECTS.PROJ_PROP_TITLE:8"},
    {"jackcess/src/test/data/V2000/testIndexPropertiesV2000.mdb", 4, "",
     u8"TableIgnoreNulls1:10, TableIgnoreNulls1_temp:0, TableIgnoreNulls2:11, "
     u8"TableIgnoreNulls2_temp:0, TableUnique1_temp:10, TableUnique2_temp:11",
     true, ""},
    {"jackcess/src/test/data/V2000/testPromotionV2000.mdb", 4, "", u8"jobDB1:0", true, ""},
    {"jackcess/src/test/data/V2000/testRefGlobalV2000.mdb", 4, "",
     u8"Table1:2, Table2:0, Table3:0, Table4:0", true, ""},
    {"jackcess/src/test/data/V2000/testV2000.mdb", 4, "",
     u8"Table1:2, Table2:0, Table3:0, Table4:0", true, ""},
    {"jackcess/src/test/data/V2003/bigIndexTestV2003.mdb", 4, "", u8"Table1:0", true, ""},
    {"jackcess/src/test/data/V2003/compIndexTestV2003.mdb", 4, "", u8"Table1:512", true, ""},
    {"jackcess/src/test/data/V2003/delColTestV2003.mdb", 4, "", u8"Table1:2", true, ""},
    {"jackcess/src/test/data/V2003/delTestV2003.mdb", 4, "", u8"Table:2", true, ""},
    {"jackcess/src/test/data/V2003/fixedNumericTestV2003.mdb", 4, "", u8"test:1", true,
     "test.col1:9"},
    {"jackcess/src/test/data/V2003/fixedTextTestV2003.mdb", 4, "", u8"users:2", true, ""},
    {"jackcess/src/test/data/V2003/indexCursorTestV2003.mdb", 4, "", u8"test:0", true, ""},
    {"jackcess/src/test/data/V2003/indexTestV2003.mdb", 4, "", u8"Table1:4, Table2:3, Table3:4",
     true, ""},
    {"jackcess/src/test/data/V2003/overflowTestV2003.mdb", 4, "", u8"Table1:7", true, ""},
    {"jackcess/src/test/data/V2003/queryTestV2003.mdb", 4, "", u8"Table1:0, Table2:0, Table3:0",
     true, ""},
    {"jackcess/src/test/data/V2003/test2V2003.mdb", 4, "", u8"MSP_PROJECTS:1", true,
     "MSP_PROJECTS.PROJ_PROP_AUTHOR:348, MSP_PROJECTS.PROJ_PROP_COMPANY:1, "
     "MSP_PROJECTS.PROJ_INFO_CAL_NAME:8, MSP_PROJECTS.PROJ_PROP_TITLE:8"},
    {"jackcess/src/test/data/V2003/testIndexPropertiesV2003.mdb", 4, "",
     u8"TableIgnoreNulls1:10, TableIgnoreNulls1_temp:0, TableIgnoreNulls2:11, "
     u8"TableIgnoreNulls2_temp:0, TableUnique1_temp:10, TableUnique2_temp:11",
     true, ""},
    {"jackcess/src/test/data/V2003/testPromotionV2003.mdb", 4, "", u8"jobDB1:0", true, ""},
    {"jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb", 4, "", u8"Table:8", true, ""},
    {"jackcess/src/test/data/V2003/testV2003.mdb", 4, "",
     u8"Table1:2, Table2:0, Table3:0, Table4:0", true, ""},
    {"jackcess/src/test/data/adox_jet4.mdb", 4, "", u8"", true, ""},
    {"jackcess/src/test/resources/emptyJet4.mdb", 4, "", u8"", true, ""},
    {"jackcessencrypt/src/test/data/db-enc.mdb", 4, "", u8"Table1:2", true, ""},
    {"jackcessencrypt/src/test/data/db97-enc.mdb", 3, "", u8"Table1:2", true, ""},
    {"mdb-reader/test/creation-date/data/V1997.mdb", 3, "",
     u8"Table1:2, Table2:0, Table3:0, Table4:0", true, ""},
    {"mdb-reader/test/creation-date/data/V2000.mdb", 4, "", u8"Table1:3", true, ""},
    {"mdb-reader/test/data/V1997/test.mdb", 3, "", u8"Table1:2, Table2:0, Table3:0, Table4:0", true,
     ""},
    {"mdb-reader/test/data/V2000/empty.mdb", 4, "", u8"", true, ""},
    {"mdb-reader/test/data/V2000/numeric.mdb", 4, "", u8"test:1", true, "test.col1:9"},
    {"mdb-reader/test/data/V2000/test.mdb", 4, "", u8"Table1:2, Table2:0, Table3:0, Table4:0", true,
     ""},
    {"mdb-reader/test/data/V2003/empty.mdb", 4, "", u8"", true, ""},
    {"mdb-reader/test/data/V2003/numeric.mdb", 4, "", u8"test:1", true, "test.col1:9"},
    {"mdb-reader/test/data/V2003/test.mdb", 4, "", u8"Table1:2, Table2:0, Table3:0, Table4:0", true,
     ""},
    {"mdb-reader/test/data/V2016/longtext.accdb", 0, "", u8"Table1:1", true,
     "Table1.LongText:5000"},
    {"mdb-reader/test/password/data/V1997_no-password.mdb", 3, "",
     u8"Table1:2, Table2:0, Table3:0, Table4:0", true, ""},
    {"mdb-reader/test/password/data/V2000_no-password.mdb", 4, "", u8"Table1:3", true, ""},
    {"mdb-reader/test/password/data/V2000_with-password.mdb", 4, "password", u8"Table1:3", true,
     ""},
    {"mdb-reader/test/password/data/V2003_no-password.mdb", 4, "", u8"Table1:3", true, ""},
    {"mdb-reader/test/password/data/V2003_with-password.mdb", 4, "password", u8"Table1:3", true,
     ""},
    {"mdbtestdata/data/DateTestDatabase.mdb", 4, "", u8"DateTest:6", true,
     "DateTest.LongTextCol:30"},
    {"mdbtestdata/data/nwind.mdb", 3, "",
     u8"Order Details:2155, Orders:830, Products:77, Shippers:3, Categories:8, Customers:91, "
     u8"Employees:9, Suppliers:29, Umsätze:830",
     true, "Categories.Description:58, Employees.Notes:448, Suppliers.HomePage:94"},
    {"ucanaccess/src/test/resources/testdbs/accessLike.mdb", 4, "", u8"t_like1:0, t_like2:2", true,
     ""},
    {"ucanaccess/src/test/resources/testdbs/charsetGBK.mdb", 3, "", u8"table1:1", true, ""},
    {"ucanaccess/src/test/resources/testdbs/functionsV2000.mdb", 4, "", u8"t_funcs:1", true,
     "t_funcs.descr:16"},
    {"ucanaccess/src/test/resources/testdbs/functionsV2003.mdb", 4, "", u8"t_funcs:1", true,
     "t_funcs.descr:16"},
    {"ucanaccess/src/test/resources/testdbs/linked.mdb", 4, "", u8"", true, ""},
    {"ucanaccess/src/test/resources/testdbs/linkee1.mdb", 4, "", u8"Table1:1", true, ""},
    {"ucanaccess/src/test/resources/testdbs/linkee2.mdb", 4, "", u8"table2:1", true, ""},
    {"ucanaccess/src/test/resources/testdbs/noRoman.mdb", 4, "", u8"t_noroman:0", true, ""},
    {"ucanaccess/src/test/resources/testdbs/password.mdb", 4, "ucanaccess", u8"", true, ""},
    {"ucanaccess/src/test/resources/testdbs/pivot.mdb", 4, "", u8"t_pivot:4", true, ""},
    {"ucanaccess/src/test/resources/testdbs/reservedWordLeave.mdb", 4, "", u8"t_leave:0", true, ""},
    {"ucanaccess/src/test/resources/testdbs/size97.mdb", 3, "", u8"table1:0", true, ""},
    {"ucanaccess/src/test/resources/testdbs/weirdObjectNames.mdb", 4, "",
     u8"19 MB 01 BEZAHLT ???:1", true, ""},
};

// Cuts at commas and drops the spaces before each item, so "Table1:4, Table2:3" gives "Table1:4"
// and "Table2:3". Spaces inside or after an item are kept. An empty list gives no items.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    // For an item made only of spaces the search returns npos, so the erase clears the whole
    // string and the check below drops it.
    item.erase(0, item.find_first_not_of(' '));
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// "name:count" -> (name, count), splitting at the last colon.
std::pair<std::string, size_t> NameAndCount(const std::string& item) {
  // Searching from the end lets the name itself contain colons; only the part after the last one
  // is read as the number.
  const size_t colon = item.rfind(':');
  // Every item needs a colon. Without one, colon + 1 wraps to 0 and std::stoul is given the whole
  // item, which throws if it does not start with a number.
  return {item.substr(0, colon), std::stoul(item.substr(colon + 1))};
}

// Holds no state; it ties the SampleCase parameter to the TEST_P body and to the instantiation at
// the end.
class SampleFileTest : public testing::TestWithParam<SampleCase> {};

// Reads the whole database first, collecting row counts and longest memos into two maps, and only
// then compares them with the manifest. Thus every table that TableNames returns must open and
// read without error, even one the manifest does not list.
TEST_P(SampleFileTest, TablesRowsAndMemos) {
  SKIP_WITHOUT_SAMPLES();
  const SampleCase& c = GetParam();
  std::unique_ptr<jet::Database> database;
  const jet::Error opened = OpenSample(c.file, c.password, &database);
  // The error is kept in a variable because two outcomes are valid. For these files the exact
  // error matters, and the return is needed because the assertion below expects a successful open.
  if (c.version == 0) {
    EXPECT_EQ(opened, jet::Error::kNotJet);
    return;
  }
  // Must stop the test on failure, since database is dereferenced from the next line on.
  ASSERT_EQ(opened, jet::Error::kOk);
  EXPECT_EQ(database->jet_version(), c.version);

  // Sorted by name, so the order in which the reader returns the tables has no effect on the
  // comparison.
  std::map<std::string, size_t> rows_by_table;
  // Keyed "table.column", the same form as the names in SampleCase::memos, so that those can be
  // looked up directly.
  std::map<std::string, size_t> longest_memo;
  for (const std::u16string& name : database->TableNames()) {
    std::unique_ptr<jet::Table> table;
    ASSERT_EQ(database->OpenTable(name, &table), jet::Error::kOk) << Utf8(name);
    std::vector<std::vector<jet::Value>> rows;
    // A failed read ends the test here, so a partly read table is never counted.
    ASSERT_EQ(ReadAllRows(*table, &rows), jet::Error::kOk) << Utf8(name);
    rows_by_table[Utf8(name)] = rows.size();
    for (size_t i = 0; i < table->columns().size(); ++i) {
      // The column holds its type as a raw byte, so the enumerator is cast for the comparison.
      // Other column types get no entry in longest_memo.
      if (table->columns()[i].type != static_cast<uint8_t>(jet::ColumnType::kMemo)) continue;
      // Indexing creates the entry with 0 before any row is looked at. A memo column in a table
      // without rows is therefore still present, and the lookup further down can tell "no such
      // memo column" from "nothing stored in it".
      size_t& longest = longest_memo[Utf8(name) + "." + Utf8(table->columns()[i].name)];
      // Relies on each row holding its values in the order of columns(), so that index i means the
      // same column in both.
      for (const auto& row : rows) longest = std::max(longest, row[i].text.size());
    }
  }

  // If a name were listed twice, insert would keep the first count and ignore the second.
  std::map<std::string, size_t> stated;
  for (const std::string& item : SplitList(c.tables)) stated.insert(NameAndCount(item));
  if (c.complete) {
    // Comparing whole maps catches a missing table, an unexpected extra one and a wrong row count
    // in one step. An empty list therefore states that the file has no user tables.
    EXPECT_EQ(rows_by_table, stated);
  } else {
    // Walks the stated names only, so further tables in the file are accepted without a message.
    for (const auto& [name, count] : stated) {
      // Has to come before the indexing below: operator[] would add a missing table with 0 rows,
      // and a stated count of 0 would then pass for a table that does not exist.
      ASSERT_TRUE(rows_by_table.count(name)) << name;
      EXPECT_EQ(rows_by_table[name], count) << name;
    }
  }
  for (const std::string& item : SplitList(c.memos)) {
    // Splitting at the last colon leaves the dotted name whole: "test.col1:9" gives "test.col1"
    // and 9.
    const auto [column, length] = NameAndCount(item);
    // Fails both when the column is missing and when it exists but is not of memo type, since only
    // memo columns were entered. Without it, indexing would report a length of 0 instead.
    ASSERT_TRUE(longest_memo.count(column)) << column;
    EXPECT_EQ(longest_memo[column], length) << column;
  }
}

// Builds the test name from the path, since GoogleTest accepts only letters, digits and
// underscores there. For example, "mdbtestdata/data/nwind.mdb" becomes
// "mdbtestdata_data_nwind_mdb".
std::string CaseName(const testing::TestParamInfo<SampleCase>& info) {
  std::string name = info.param.file;
  for (char& ch : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// Makes one separate test of each kSamples row, so a failing file does not stop the others. A new
// sample needs only a new row; its test appears as Manifest/SampleFileTest.TablesRowsAndMemos/
// followed by the CaseName result.
INSTANTIATE_TEST_SUITE_P(Manifest, SampleFileTest, testing::ValuesIn(kSamples), CaseName);

}  // namespace
}  // namespace jet_test
