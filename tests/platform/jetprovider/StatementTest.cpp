// The statement parser of the provider.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/jetprovider/Statement.h"

namespace {

using jetprovider::ParseStatement;
using jetprovider::SelectStatement;
using jetprovider::StatementError;

// Feeds statement texts to ParseStatement and checks the StatementError it returns and the
// SelectStatement it fills. One table of cases holds selects with their parts, one holds COUNT(*)
// statements and one holds texts to be refused with the error each must give. Together they fix
// the accepted language: all columns or a list of them, or COUNT(*) alone, from one table, with at
// most one filter comparing a column with an integer, and one optional semicolon at the end.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Its magnitude is one more than that of kMax, so -9223372036854775808 is still exact while the
// same digits without the sign are clamped.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct SelectCase {
  const char16_t* text;
  // When true, `columns` has to be empty: the star is not expanded into names by the parser.
  bool all_columns;
  std::vector<std::u16string> columns;
  std::u16string table;
  bool has_filter;
  // Compared only when has_filter is true; otherwise this and the value are placeholders.
  std::u16string filter_column;
  int64_t filter_value;
};

class StatementParses : public ::testing::TestWithParam<SelectCase> {};

TEST_P(StatementParses, GivesItsParts) {
  const SelectCase& expected = GetParam();
  SelectStatement statement;
  // Fatal, since the parts mean something only after a successful parse.
  ASSERT_EQ(ParseStatement(expected.text, &statement), StatementError::kOk);
  EXPECT_EQ(statement.all_columns, expected.all_columns);
  EXPECT_EQ(statement.columns, expected.columns);
  EXPECT_EQ(statement.table, expected.table);
  EXPECT_EQ(statement.has_filter, expected.has_filter);
  if (expected.has_filter) {
    EXPECT_EQ(statement.filter_column, expected.filter_column);
    EXPECT_EQ(statement.filter_value, expected.filter_value);
  }
}

// Keywords match in either case, while names come back as written: T_EMAILS stays in capitals.
// Brackets are stripped, and inside them spaces and reserved words are allowed, so [select] is the
// table `select`. White space is optional where a symbol separates the words, as in SELECT*FROM,
// and leading zeros do not change a number: 0007 is 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementParses,
    ::testing::Values(
        SelectCase{u"SELECT f_id FROM t_emails", false, {u"f_id"}, u"t_emails", false, u"", 0},
        SelectCase{
            u"select * from T_EMAILS where F_ID=123", true, {}, u"T_EMAILS", true, u"F_ID", 123},
        SelectCase{
            u"SELECT * FROM t_emails WHERE f_id = -42;", true, {}, u"t_emails", true, u"f_id", -42},
        SelectCase{u"SELECT * FROM t WHERE id=+7 ;  ", true, {}, u"t", true, u"id", 7},
        SelectCase{u"SELECT [a b], c,[d] FROM [Order Details]",
                   false,
                   {u"a b", u"c", u"d"},
                   u"Order Details",
                   false,
                   u"",
                   0},
        SelectCase{u"SELECT * FROM [19 MB 01 BEZAHLT ???]",
                   true,
                   {},
                   u"19 MB 01 BEZAHLT ???",
                   false,
                   u"",
                   0},
        SelectCase{
            u"SELECT * FROM [select] WHERE [where] = 1", true, {}, u"select", true, u"where", 1},
        SelectCase{u"SELECT Menge FROM Umsätze", false, {u"Menge"}, u"Umsätze", false, u"", 0},
        SelectCase{u"\tSELECT\r\n*\nFROM  t", true, {}, u"t", false, u"", 0},
        SelectCase{u"SELECT*FROM t", true, {}, u"t", false, u"", 0},
        SelectCase{u"SELECT * FROM t WHERE id = 0007", true, {}, u"t", true, u"id", 7},
        // Integers beyond the 64-bit range are clamped to it.
        SelectCase{
            u"SELECT * FROM t WHERE id = 9223372036854775807", true, {}, u"t", true, u"id", kMax},
        SelectCase{
            u"SELECT * FROM t WHERE id = 9223372036854775808", true, {}, u"t", true, u"id", kMax},
        SelectCase{
            u"SELECT * FROM t WHERE id = -9223372036854775808", true, {}, u"t", true, u"id", kMin},
        SelectCase{u"SELECT * FROM t WHERE id = -99999999999999999999999",
                   true,
                   {},
                   u"t",
                   true,
                   u"id",
                   kMin}));

struct CountCase {
  const char16_t* text;
  std::u16string table;
};

class CountStatementParses : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountStatementParses, AsACountOfItsTable) {
  SelectStatement statement;
  ASSERT_EQ(ParseStatement(GetParam().text, &statement), StatementError::kOk);
  EXPECT_TRUE(statement.count_rows);
  // The star inside COUNT(*) must not be taken for a request for all columns.
  EXPECT_FALSE(statement.all_columns);
  EXPECT_TRUE(statement.columns.empty());
  EXPECT_FALSE(statement.has_filter);
  EXPECT_EQ(statement.table, GetParam().table);
}

// COUNT is recognised in different cases and with blanks around its parentheses and star; after
// the closing parenthesis FROM may follow without a blank.
INSTANTIATE_TEST_SUITE_P(Cases, CountStatementParses,
                         ::testing::Values(CountCase{u"SELECT COUNT(*) FROM t_emails", u"t_emails"},
                                           CountCase{u"select count(*) from T;", u"T"},
                                           CountCase{u"SELECT Count ( * ) FROM [a b] ; ", u"a b"},
                                           CountCase{u"\tSELECT\nCOUNT(*)FROM t", u"t"}));

// Without '(' after it, `count` is a name like any other.
TEST(CountStatement, ABareCountIsAColumn) {
  SelectStatement statement;
  ASSERT_EQ(ParseStatement(u"SELECT count, [count] FROM t", &statement), StatementError::kOk);
  EXPECT_FALSE(statement.count_rows);
  // The bare and the bracketed spelling give the same name, and a column named twice is listed
  // twice.
  EXPECT_EQ(statement.columns, (std::vector<std::u16string>{u"count", u"count"}));
}

struct FailingCase {
  const char16_t* text;
  StatementError error;
};

class StatementFails : public ::testing::TestWithParam<FailingCase> {};

TEST_P(StatementFails, WithItsError) {
  SelectStatement statement;
  // Filled beforehand so that the check below proves that a failed parse also clears what the
  // statement held before. A caller reusing the object then cannot act on an old table name.
  statement.table = u"left over";
  EXPECT_EQ(ParseStatement(GetParam().text, &statement), GetParam().error);
  EXPECT_TRUE(statement.table.empty());
}

// The first word decides between the errors: a writing verb such as UPDATE or DROP gives kReadOnly
// whatever follows it, but "SELECT * FROM t; DROP TABLE t" starts as a select and is a syntax
// error, as is the unknown verb EXEC. Blank text counts as empty. Reserved words need brackets to
// serve as names, so "FROM where" fails. A number has to end cleanly, which rules out 1.5 and
// 12abc, and a second semicolon is already too much.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementFails,
    ::testing::Values(
        FailingCase{u"", StatementError::kEmpty}, FailingCase{u" \t\r\n", StatementError::kEmpty},
        FailingCase{u"UPDATE t_emails SET f_read = 1", StatementError::kReadOnly},
        FailingCase{u"insert into t values (1)", StatementError::kReadOnly},
        FailingCase{u"Delete FROM t", StatementError::kReadOnly},
        FailingCase{u"DROP TABLE t", StatementError::kReadOnly},
        FailingCase{u"CREATE TABLE x (a int)", StatementError::kReadOnly},
        FailingCase{u"ALTER TABLE t ADD c int", StatementError::kReadOnly},
        FailingCase{u"SELECT FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT * t", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM where", StatementError::kSyntax},
        FailingCase{u"SELECT select FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a =", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a = 'x'", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a = 1.5", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a = 12abc", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a = -", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a < 1", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a = 1 AND b = 2", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t WHERE a = 1 OR 1 = 1", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t; DROP TABLE t", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t;;", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t, u", StatementError::kSyntax},
        FailingCase{u"SELECT a,, b FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT a, FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT a b FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT *, a FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT DISTINCT a FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM t ORDER BY a", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM [t", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM []", StatementError::kSyntax},
        FailingCase{u"SELECT * FROM \"t\"", StatementError::kSyntax},
        FailingCase{u"EXEC proc", StatementError::kSyntax},
        // COUNT(*) is the one aggregate, alone, over a whole table.
        FailingCase{u"SELECT COUNT(f_id) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT() FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(* FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*)) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*), f_id FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT f_id, COUNT(*) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*) AS n FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*) FROM t WHERE f_id = 1", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*) FROM", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*)", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*) + 1 FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(DISTINCT f_id) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT SUM(f_id) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT MAX(*) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT (f_id) FROM t", StatementError::kSyntax},
        FailingCase{u"SELECT COUNT(*) FROM t;;", StatementError::kSyntax}));

}  // namespace
