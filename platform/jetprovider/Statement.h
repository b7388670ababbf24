#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_STATEMENT_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_STATEMENT_H

// The statements the provider runs:
//
//   SELECT * | column [, column ...] FROM table [WHERE column = integer] [;]
//   SELECT COUNT(*) FROM table [;]
//
// Keywords and names are compared without regard to case. A name is either
// bare (letters, digits, '_' and any non-ASCII character, not starting with
// a digit) or in brackets, where it may hold anything but ']'. The integer is
// decimal with an optional sign; beyond the 64-bit range it is clamped to it
// (no column holds such values). Blanks separate tokens and are otherwise
// ignored. COUNT(*) is the one aggregate: any other, an argument other than
// `*`, or COUNT(*) beside a column or with WHERE is a syntax error; a bare
// `count` not followed by '(' is a column name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jetprovider {

struct SelectStatement {
  bool count_rows = false;              // SELECT COUNT(*)
  bool all_columns = false;             // SELECT *
  std::vector<std::u16string> columns;  // the column list otherwise, as written
  std::u16string table;
  bool has_filter = false;  // WHERE filter_column = filter_value
  std::u16string filter_column;
  int64_t filter_value = 0;
};

enum class StatementError {
  kOk,
  kEmpty,     // nothing but blanks
  kSyntax,    // not a statement of the form above
  kReadOnly,  // a statement that would change the database
};

StatementError ParseStatement(std::u16string_view text, SelectStatement* out);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_STATEMENT_H
