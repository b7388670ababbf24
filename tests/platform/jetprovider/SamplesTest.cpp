// The provider over the real sample databases: passwords, and the values
// the samples' origin projects state, read through jetdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/jetprovider/AdoInterfaces.h"
#include "platform/jetprovider/Errors.h"
#include "platform/jetprovider/ProviderExtensions.h"
#include "support/Sha256.h"
#include "tests/common/SampleFolder.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/jetprovider/ComTestSupport.h"
#include "tests/platform/jetprovider/JetdumpOutput.h"

namespace {

using provider_test::Bstr;
using provider_test::JetConnectionString;
using provider_test::JetdumpRun;
using provider_test::JsonValue;
using provider_test::RunJetdump;

// Opens real Jet databases from a sample folder and compares passwords, names, row counts and
// values with known ones. The password tests go through an ADO connection in this process, by
// OpenSample; most value tests run jetdump as a child, pick a table of its parsed output with
// Dumped and turn cells into comparable strings with Text. The row count test uses ADO recordsets
// directly. Each test starts with this macro, which declares `samples` for the rest of the body
// and skips the test without the folder; since the skip returns from the enclosing function, it
// has to stand in the test body itself.
#define REQUIRE_SAMPLES()                     \
  const std::string samples = SampleFolder(); \
  if (samples.empty()) GTEST_SKIP() << "no jet-samples folder"

// Tries one open and hands back the first HRESULT that failed, be it from creating the connection
// or from opening it, so a test can compare it with the exact error it expects. Each call uses a
// connection of its own, so no attempt sees the state of an earlier one.
HRESULT OpenSample(const std::string& path, const std::u16string& password) {
  _ConnectionPtr connection;
  HRESULT result = connection.CreateInstance("ADODB.Connection", nullptr, 7);
  if (FAILED(result)) return result;
  Bstr text(JetConnectionString(path, password));
  // The password travels inside the connection string; the separate user and password arguments of
  // Open stay empty.
  Bstr empty(u"");
  result = connection->Open(text.get(), empty.get(), empty.get(), 0);
  // ADO treats Close on a connection that is not open as an error, so it follows a successful Open
  // only.
  if (SUCCEEDED(result)) connection->Close();
  return result;
}

TEST(SamplePasswords, OpenWithTheirPasswordOnly) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    std::u16string password;
  };
  const Case cases[] = {
      {"mdb-reader/test/password/data/V2000_with-password.mdb", u"password"},
      {"mdb-reader/test/password/data/V2003_with-password.mdb", u"password"},
      {"ucanaccess/src/test/resources/testdbs/password.mdb", u"ucanaccess"},
      {"JetToObjects/src/JetToObjects.Tests/password-database.mdb", u"abcd1234"},
  };
  for (const Case& c : cases) {
    const std::string path = samples + "/" + c.file;
    EXPECT_EQ(OpenSample(path, c.password), S_OK) << c.file;
    // Near misses that a loose comparison would let through: for "abcd1234" these include
    // "abcd123", one character short, and "abcd1234x", one too long. "PASSWORD" tests the case of
    // letters in the two files whose password is "password". The password of a case must not be
    // empty, or the shortened form would equal it.
    for (const std::u16string& wrong :
         {std::u16string(), std::u16string(u"wrong"), c.password.substr(0, c.password.size() - 1),
          c.password + u"x", std::u16string(u"PASSWORD")}) {
      EXPECT_EQ(OpenSample(path, wrong), DB_SEC_E_AUTH_FAILED)
          << c.file << " with " << std::string(wrong.begin(), wrong.end());
    }
  }
}

// The password given is ignored when the file has none: both an empty and a non-empty one have to
// end in S_OK.
TEST(SamplePasswords, UnprotectedFilesOpenWithAnyPassword) {
  REQUIRE_SAMPLES();
  for (const char* file : {"mdb-reader/test/password/data/V1997_no-password.mdb",
                           "mdb-reader/test/password/data/V2000_no-password.mdb",
                           "mdb-reader/test/password/data/V2003_no-password.mdb"}) {
    for (const std::u16string& password : {std::u16string(), std::u16string(u"password")}) {
      EXPECT_EQ(OpenSample(samples + "/" + file, password), S_OK) << file;
    }
  }
}

// The format is what gets reported here, not the password: the result has to be the one for a file
// that is not Jet, although an empty password is passed.
TEST(SamplePasswords, ANewerFormatFileIsNotOpened) {
  REQUIRE_SAMPLES();
  EXPECT_EQ(OpenSample(samples + "/mdb-reader/test/data/V2016/longtext.accdb", u""),
            jetprovider::kResultNotJetFile);
}

// A Jet 3 file stores its password as 20 bytes at 0x42 under the header's
// fixed mask; the samples store none (the mask over zeros), so a password is
// set by combining its bytes into them.
TEST(SamplePasswords, AJet3FileChecksItsPassword) {
  REQUIRE_SAMPLES();
  std::ifstream in(samples + "/mdb-reader/test/password/data/V1997_no-password.mdb",
                   std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The password field ends at byte 0x42 + 20 = 86. A file that could not be read leaves `bytes`
  // empty and stops here, before the loop below writes into it.
  ASSERT_GT(bytes.size(), 0x42u + 20);
  const std::string password = "Geheim97";
  // XOR adds the password to what is stored: mask ^ 0 becomes mask ^ character. 'G' goes to 0x42
  // and the last character, '7', to 0x49; the 12 bytes after it remain the mask over zeros and so
  // end the password.
  for (size_t i = 0; i < password.size(); ++i) bytes[0x42 + i] ^= password[i];
  TempFolder folder;
  const std::string path = folder.File("jet3-password.mdb");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the opens below read it.
  std::ofstream(path, std::ios::binary) << bytes;

  EXPECT_EQ(OpenSample(path, u"Geheim97"), S_OK);
  EXPECT_EQ(OpenSample(path, u""), DB_SEC_E_AUTH_FAILED);
  EXPECT_EQ(OpenSample(path, u"Geheim9"), DB_SEC_E_AUTH_FAILED);
  // Differs from the stored password only in its ninth character, where the file holds a masked
  // zero.
  EXPECT_EQ(OpenSample(path, u"Geheim977"), DB_SEC_E_AUTH_FAILED);
}

// The rows of `table` in `file` as dumped; fails the test when it cannot.
const provider_test::DumpedTable* Dumped(const JetdumpRun& run, const std::string& table) {
  // These are EXPECTs because the fatal ASSERT macros cannot be used in a function that returns a
  // value. A failure is recorded and the function goes on, so callers have to test the returned
  // pointer for null before using it.
  EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  EXPECT_EQ(run.problem, "");
  const provider_test::DumpedTable* dumped = run.Find(table);
  EXPECT_NE(dumped, nullptr) << "no table " << table;
  return dumped;
}

// Gives a cell as one string for comparison. The markers in angle brackets keep a missing column,
// a null and an unexpected shape apart from each other and from an empty text. Numbers are
// returned as the text jetdump wrote, so 444.555 is compared without a conversion to floating
// point.
std::string Text(const JsonValue& row, const std::string& column) {
  const JsonValue* value = row.Find(column);
  if (value == nullptr) return "<no column>";
  if (value->kind == JsonValue::Kind::kNull) return "<null>";
  if (value->kind == JsonValue::Kind::kString) return value->text;
  if (value->kind == JsonValue::Kind::kNumber || value->kind == JsonValue::Kind::kBool) {
    return value->kind == JsonValue::Kind::kBool ? (value->boolean ? "true" : "false")
                                                 : value->text;
  }
  // An object with one member is a typed value: its key becomes a prefix, which checks the type
  // along with the value, as in "currency:3.5000" or "date:1974-09-21T00:00:00".
  if (value->kind == JsonValue::Kind::kObject && value->members.size() == 1) {
    return value->members[0].first + ":" + value->members[0].second.text;
  }
  return "<other>";
}

// Decodes standard base64.
std::string FromBase64(const std::string& text) {
  std::string bytes;
  // Collects six bits per character; `bits` counts how many of the lowest ones are still to be
  // written. Bits already written stay above them and are masked off on output.
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    // Skips the '=' padding and line breaks, which carry no bits. Fewer than eight bits left over
    // at the end are dropped.
    if (value < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    // For "TW" the values 19 and 22 make 1238 in 12 bits; shifted right by 4 that is 77, 'M', and
    // 4 bits wait for the next character.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return bytes;
}

TEST(SampleValues, TestTablesHoldTheirStatedRows) {
  REQUIRE_SAMPLES();
  for (const char* file :
       {"jackcess/src/test/data/V1997/testV1997.mdb", "jackcess/src/test/data/V2000/testV2000.mdb",
        "jackcess/src/test/data/V2003/testV2003.mdb"}) {
    // Names the file in each failure below, including those recorded inside Dumped.
    SCOPED_TRACE(file);
    const JetdumpRun run = RunJetdump(samples + "/" + file, "");
    EXPECT_EQ(run.table_names, (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
    const provider_test::DumpedTable* table = Dumped(run, "Table1");
    // Dumped has already recorded the failure, so the loop goes on with the next file instead of
    // ending the test.
    if (table == nullptr) continue;
    EXPECT_EQ(table->columns,
              (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
    // Rows are compared as a set of strings, so the order in which they are dumped does not matter
    // here.
    std::set<std::string> rows;
    for (const JsonValue& row : table->rows) {
      std::string text;
      // The separator follows each cell, the last one too, which is why the expected rows end in
      // "|". It keeps neighbouring cells from running together.
      for (const std::string& column : table->columns) text += Text(row, column) + "|";
      rows.insert(text);
    }
    EXPECT_EQ(rows, (std::set<std::string>{
                        "abcdefg|hijklmnop|2|222|333333333|444.555|date:1974-09-21T00:00:00|"
                        "currency:3.5000|true|",
                        "a|b|0|0|0|0|date:1981-12-12T00:00:00|currency:0.0000|false|"}));
    const provider_test::DumpedTable* wide = Dumped(run, "Table2");
    ASSERT_NE(wide, nullptr);
    // Has to be fatal: front and back below are undefined on an empty vector.
    ASSERT_EQ(wide->columns.size(), 89u);
    EXPECT_EQ(wide->columns.front(), "column1");
    EXPECT_EQ(wide->columns.back(), "column89");
  }
}

// One LONG value of `statement`'s first row, through a client cursor; -1
// when there is none.
LONG FirstLong(const _ConnectionPtr& connection, const std::u16string& statement) {
  Bstr text(statement);
  _RecordsetPtr rows;
  if (FAILED(connection->Execute(text.get(), nullptr, adCmdText, &rows))) return -1;
  VARIANT index;
  VariantInit(&index);
  // An integer index selects the column by its position, so the statement need not give the column
  // a name.
  index.vt = VT_I4;
  index.lVal = 0;
  VARIANT value;
  VariantInit(&value);
  const HRESULT got = rows->get_Collect(index, &value);
  // A value of another type than VT_I4, null included, counts as no value and gives -1.
  const LONG result = SUCCEEDED(got) && value.vt == VT_I4 ? value.lVal : -1;
  // Frees whatever the VARIANT may own, such as a string; the number has been copied out by then.
  VariantClear(&value);
  return result;
}

// What the samples' table definitions store as their row counts is what
// their listings find, and what their origin states.
TEST(SampleValues, ACountOfRowsIsTheRowsTheTableHolds) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    LONG table1;  // the rows its origin states for Table1; -1 for no such table
  };
  const Case cases[] = {{"jackcess/src/test/data/V1997/testV1997.mdb", 2},
                        {"jackcess/src/test/data/V2000/testV2000.mdb", 2},
                        {"jackcess/src/test/data/V2003/testV2003.mdb", 2},
                        {"jackcess/src/test/data/V2003/test2V2003.mdb", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    _ConnectionPtr connection;
    ASSERT_EQ(connection.CreateInstance("ADODB.Connection", nullptr, 7), S_OK);
    // Set before Open so that the recordsets made by Execute use it. A client cursor holds its
    // rows and can tell RecordCount, where a forward-only server cursor answers -1.
    ASSERT_EQ(connection->put_CursorLocation(adUseClient), S_OK);
    Bstr text(JetConnectionString(samples + "/" + c.file, u""));
    Bstr empty(u"");
    ASSERT_EQ(connection->Open(text.get(), empty.get(), empty.get(), 0), S_OK);
    IJetTableCatalog* catalog = nullptr;
    ASSERT_EQ(connection->QueryInterface(IID_IJetTableCatalog, reinterpret_cast<void**>(&catalog)),
              S_OK);
    LONG tables = 0;
    EXPECT_EQ(catalog->GetTableCount(&tables), S_OK);
    EXPECT_GT(tables, 0);
    for (LONG i = 0; i < tables; ++i) {
      Bstr name;
      ASSERT_EQ(catalog->GetTableName(i, name.out()), S_OK);
      const std::u16string table = name.text();
      SCOPED_TRACE(std::string(table.begin(), table.end()));
      // The brackets let names with spaces or reserved words through the statement parser.
      Bstr all(u"SELECT * FROM [" + table + u"]");
      _RecordsetPtr rows;
      ASSERT_EQ(connection->Execute(all.get(), nullptr, adCmdText, &rows), S_OK);
      ADO_LONGPTR listed = -1;
      ASSERT_EQ(rows->get_RecordCount(&listed), S_OK);
      // Compares two separate answers for the same table: the count the provider gives for
      // COUNT(*) and the number of rows it lists.
      EXPECT_EQ(FirstLong(connection, u"SELECT COUNT(*) FROM [" + table + u"]"), listed);
    }
    // QueryInterface handed out a counted reference in a raw pointer, which has to be released by
    // hand.
    catalog->Release();
    // Skipped for test2V2003.mdb, which has no Table1 to count.
    if (c.table1 >= 0) {
      EXPECT_EQ(FirstLong(connection, u"select count(*) from Table1"), c.table1);
    }
  }
}

TEST(SampleValues, LongValuesAreReadInFull) {
  REQUIRE_SAMPLES();
  for (const char* file : {"jackcess/src/test/data/V1997/test2V1997.mdb",
                           "jackcess/src/test/data/V2000/test2V2000.mdb",
                           "jackcess/src/test/data/V2003/test2V2003.mdb"}) {
    SCOPED_TRACE(file);
    const JetdumpRun run = RunJetdump(samples + "/" + file, "");
    const provider_test::DumpedTable* table = Dumped(run, "MSP_PROJECTS");
    if (table == nullptr) continue;
    // Fatal, because the next line takes the first row without a check.
    ASSERT_EQ(table->rows.size(), 1u);
    const JsonValue& row = table->rows[0];
    const std::string author = Text(row, "PROJ_PROP_AUTHOR");
    EXPECT_EQ(author.size(), 348u);
    // Searching backwards from position 0 can match only there, so this tests how the text begins.
    // Together with the length above it tells a cut text from a wrong one.
    EXPECT_EQ(author.rfind("Jon Iles this is a a vawesrasoih", 0), 0u);
    EXPECT_EQ(Text(row, "PROJ_PROP_COMPANY"), "T");
    EXPECT_EQ(Text(row, "PROJ_INFO_CAL_NAME"), "Standard");
    EXPECT_EQ(Text(row, "PROJ_PROP_TITLE"), "Project1");
    const JsonValue* blob = row.Find("RESERVED_BINARY_DATA");
    ASSERT_NE(blob, nullptr);
    ASSERT_NE(blob->Find("binary"), nullptr);
    const std::string bytes = FromBase64(blob->Find("binary")->text);
    // The length is checked apart from the digest, so a value cut short can be told from one of
    // full length with wrong bytes.
    EXPECT_EQ(bytes.size(), 22970u);
    EXPECT_EQ(Sha256Hex(bytes), "4444aa8e05096187493aef56724710e8841de604196e58089d48ab801338ceb0");
  }
}

TEST(SampleValues, CompressedAndPlainUnicodeTextDecode) {
  REQUIRE_SAMPLES();
  const JetdumpRun run =
      RunJetdump(samples + "/jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb", "");
  const provider_test::DumpedTable* table = Dumped(run, "Table");
  ASSERT_NE(table, nullptr);
  std::string everyLatin1;
  // Builds the characters 1 to 0xFF in UTF-8, as jetdump writes them. From 0x80 on each takes two
  // bytes: 0xE4 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4.
  for (unsigned code = 1; code <= 0xFF; ++code) {
    if (code < 0x80) {
      everyLatin1.push_back(static_cast<char>(code));
    } else {
      everyLatin1.push_back(static_cast<char>(0xC0 | (code >> 6)));
      everyLatin1.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  // In the order of the rows, whose ID is the index plus one. The literal with \x1D is split
  // because a hex escape takes in all hex digits after it, so the following "52" would become part
  // of it.
  const std::vector<std::string> expected = {
      "only ascii chars",
      "\xC3\xA4\xC3\xA4kk\xC3\xB6si\xC3\xA4",
      "\xD0\x9C\xD0\xB8\xD1\x80",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of verse, in two pieces
      "\xCF\xB0\xCE\xB1\xE1\xBD\xB6 \xCF\x84\xE1\xBD\xB9\xCF\x84' \xE1\xBC\x90\xCE\xB3\xE1\xBD\xBC "
      "\xCE\x9A\xE1\xBD\xBB\xCF\xB0\xCE\xBB\xCF\x89\xCF\x80\xCE\xB1",
      "\xE6\xBC\xA2\xE5\xAD\x97\xE4\xBB\xAE\xE5\x90\x8D\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96"
      "\x87",
      "3L9\x1D"
      "52\x02_AB(\xC2\xA5\x05!!V",
      "\xC3\xBCmlaut",
      everyLatin1,
  };
  ASSERT_EQ(table->rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Text(table->rows[i], "ID"), std::to_string(i + 1));
    EXPECT_EQ(Text(table->rows[i], "Unicode"), expected[i]) << "ID " << i + 1;
  }
}

TEST(SampleValues, OddTablesReadAsStated) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    const char* table;
    size_t rows;
    // Counted from 0, while the texts in the samples count from 1: row 2 holds "row3col3".
    size_t row;  // checked row
    const char* column;
    const char* value;
  };
  const Case cases[] = {
      // Rows moved behind lookup rows stay in their place.
      {"jackcess/src/test/data/V2000/overflowTestV2000.mdb", "Table1", 7, 2, "data3", "row3col3"},
      {"jackcess/src/test/data/V2000/overflowTestV2000.mdb", "Table1", 7, 2, "data9", "row3col9"},
      {"jackcess/src/test/data/V2000/overflowTestV2000.mdb", "Table1", 7, 4, "data1", "<null>"},
      {"jackcess/src/test/data/V2003/overflowTestV2003.mdb", "Table1", 7, 2, "data9", "row3col9"},
      {"jackcess/src/test/data/V2003/overflowTestV2003.mdb", "Table1", 7, 4, "data3", "row5col2"},
      {"jackcess/src/test/data/V1997/overflowTestV1997.mdb", "Table1", 7, 2, "data3", "row3col3"},
      {"jackcess/src/test/data/V1997/delTestV1997.mdb", "Table", 2, 0, "a", "z"},
      {"jackcess/src/test/data/V2000/delTestV2000.mdb", "Table", 2, 1, "b", "u"},
      {"jackcess/src/test/data/V2003/delTestV2003.mdb", "Table", 2, 0, "a", "z"},
      {"jackcess/src/test/data/V2000/fixedTextTestV2000.mdb", "users", 2, 0, "c_flag_", "N"},
      {"jackcess/src/test/data/V2003/fixedTextTestV2003.mdb", "users", 2, 0, "c_flag_", "N"},
      // Encoded pages.
      {"jackcessencrypt/src/test/data/db-enc.mdb", "Table1", 2, 0, "col1", "hello"},
      {"jackcessencrypt/src/test/data/db-enc.mdb", "Table1", 2, 1, "col2", "42"},
      {"jackcessencrypt/src/test/data/db97-enc.mdb", "Table1", 2, 1, "col1", "world"},
      {"jackcessencrypt/src/test/data/db97-enc.mdb", "Table1", 2, 0, "ID", "1"},
      // Numeric columns come as decimals with their scale.
      {"ucanaccess/src/test/resources/testdbs/functionsV2000.mdb", "t_funcs", 1, 0, "num",
       "decimal:-1110.554"},
      {"ucanaccess/src/test/resources/testdbs/weirdObjectNames.mdb", "19 MB 01 BEZAHLT ???", 1, 0,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.table);
    const JetdumpRun run = RunJetdump(samples + "/" + c.file, "");
    const provider_test::DumpedTable* table = Dumped(run, c.table);
    if (table == nullptr) continue;
    // Fatal, so that c.row below is within the rows.
    ASSERT_EQ(table->rows.size(), c.rows);
    // A case without a column, like the one for weirdObjectNames.mdb, checks just that the table
    // is found by its name and has the stated number of rows.
    if (c.column != nullptr) {
      EXPECT_EQ(Text(table->rows[c.row], c.column), c.value);
    }
  }
}

TEST(SampleValues, NamesKeepTheirCharacters) {
  REQUIRE_SAMPLES();
  // Jet 4: a column name beyond ASCII.
  const JetdumpRun noRoman =
      RunJetdump(samples + "/ucanaccess/src/test/resources/testdbs/noRoman.mdb", "");
  const provider_test::DumpedTable* table = Dumped(noRoman, "t_noroman");
  ASSERT_NE(table, nullptr);
  // The name in UTF-8. It includes the euro sign, \xE2\x82\xAC, which Latin-1 lacks, so a detour
  // through Latin-1 would lose it.
  const std::string name =
      "q3\xC2\xB9\xC2\xB2\xC2\xB3\xC2\xBC\xC2\xBD\xC2\xBE\xC3\x9F\xE2\x82\xAC\xC3\x90\xC3\x97\xC3"
      "\x9D"
      "\xC3\x9E\xC3\xB0\xC3\xBD\xC3\xBE\xC3\xA4\xC3\xBC\xC3\xB6\xC3\x9F";
  EXPECT_NE(std::find(table->columns.begin(), table->columns.end(), name), table->columns.end());

#if MAILMIGRATE_ANSI_CODEPAGE == 1252
  // Jet 3: names and text in the ANSI code page.
  const JetdumpRun nwind = RunJetdump(samples + "/mdbtestdata/data/nwind.mdb", "");
  EXPECT_EQ(nwind.child.exit_code, 0);
  EXPECT_NE(std::find(nwind.table_names.begin(), nwind.table_names.end(), "Ums\xC3\xA4tze"),
            nwind.table_names.end());
  bool found = false;
  if (const provider_test::DumpedTable* customers = nwind.Find("Customers")) {
    for (const JsonValue& row : customers->rows) {
      for (const auto& member : row.members) {
        // The literal is cut after \xA9 because the 'a' that follows is a hex digit and would be
        // read as part of the escape.
        if (member.second.text ==
            "Oc\xC3\xA9"
            "ano Atl\xC3\xA1ntico Ltda.")
          found = true;
      }
    }
  }
  EXPECT_TRUE(found);
#endif
#if MAILMIGRATE_ANSI_CODEPAGE == 936
  const JetdumpRun gbk =
      RunJetdump(samples + "/ucanaccess/src/test/resources/testdbs/charsetGBK.mdb", "");
  const provider_test::DumpedTable* gbkTable = Dumped(gbk, "table1");
  ASSERT_NE(gbkTable, nullptr);
  // The text column is taken by its position, so there have to be two columns before columns[1] is
  // read.
  ASSERT_GE(gbkTable->columns.size(), 2u);
  EXPECT_EQ(Text(gbkTable->rows.at(0), gbkTable->columns[1]), "GBK\xE7\xBC\x96\xE7\xA0\x81");
#endif
}

TEST(SampleValues, FilesJetdumpCannotReadFailWithAMessage) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    const char* password;
    const char* message;
  };
  const Case cases[] = {
      {"mdb-reader/test/data/V2016/longtext.accdb", "", "not a Jet 3 or Jet 4 database"},
      {"ucanaccess/src/test/resources/testdbs/password.mdb", "", "wrong password"},
      {"no/such/file.mdb", "", "file not found"},
  };
  for (const Case& c : cases) {
    const JetdumpRun run = RunJetdump(samples + "/" + c.file, c.password);
    EXPECT_EQ(run.child.exit_code, 1) << c.file;
    // Nothing may reach standard output when the database does not open; the reason goes to
    // standard error alone.
    EXPECT_EQ(run.child.out, "") << c.file;
    EXPECT_NE(run.child.err.find(c.message), std::string::npos) << run.child.err;
  }
  // A table that is not there: the tables before it are dumped, then the error.
  const ChildResult missing =
      RunChild({JETDUMP_PATH, samples + "/jackcess/src/test/data/V2000/testV2000.mdb", "Table3",
                "NoSuchTable"},
               60);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(SplitLines(missing.out).size(), 2u);  // the tables, Table3's columns
  EXPECT_NE(missing.err.find("no such table"), std::string::npos) << missing.err;
}

}  // namespace
