#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_QUERY_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_QUERY_H

// The result of one statement: the rows and columns it selects from one
// table. Each run is counted (Counters.h). It keeps the session it reads alive, lists its rows as
// locations only, and reads values lazily: the values of one row at a time, on the first request
// for a value of that row, and only the selected columns.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jetprovider/Session.h"
#include "platform/posix/com/ComPosix.h"

namespace jetprovider {

// A statement that would change the database.
constexpr HRESULT kResultReadOnly = MM_HRESULT(0x80040E09u);  // DB_SEC_E_PERMISSIONDENIED

class QueryResult {
 public:
  // Runs `statement` (see Statement.h) on `session`. SELECT COUNT(*) gives
  // one row of one Long column named "Expr1000", as Jet names an unnamed
  // expression, holding the row count the table's definition stores
  // (jet::Table::StoredRowCount): read from the definition, not by a scan.
  // A set ProviderFault (ProviderFaults.h) drops the rows. Fails with
  // DB_E_NOCOMMAND for an empty statement, DB_E_ERRORSINCOMMAND for a
  // syntax error, kResultReadOnly for a statement that changes data,
  // DB_E_NOTABLE, DB_E_BADCOLUMNID for a column the table lacks,
  // DB_E_CANTCONVERTVALUE for a WHERE on a column that is not Byte, Integer
  // or Long, kResultDamagedFile for a stored count beyond a Long, and the
  // reader's errors (Errors.h).
  static HRESULT Run(std::shared_ptr<DatabaseSession> session, std::u16string_view statement,
                     std::unique_ptr<QueryResult>* out);

  // A result over rows held in memory instead of a table's (a schema
  // rowset): each row holds one value per column. Never counted as a run;
  // Rerun keeps the same rows. Null when out of memory.
  static std::unique_ptr<QueryResult> Held(std::vector<jet::Column> columns,
                                           std::vector<std::vector<jet::Value>> rows);

  QueryResult(const QueryResult&) = delete;
  QueryResult& operator=(const QueryResult&) = delete;

  // Runs the statement again, as a forward-only cursor does to start over:
  // the rows are listed anew (a table scan, or for COUNT(*) the stored count
  // read again; counted as another run of the statement, Counters.h). On
  // failure the rows are those of the last run that succeeded.
  HRESULT Rerun();

  size_t row_count() const { return m_held ? m_heldRows.size() : m_rows->size(); }
  size_t column_count() const { return m_held ? m_heldColumns.size() : m_columns.size(); }
  // The selected column at `position` (0 for the first).
  const jet::Column& column(size_t position) const;

  // The position of the first selected column named `name`, without regard
  // to case; false when none is.
  bool FindColumn(std::u16string_view name, size_t* position) const;

  // Stores the value of selected column `position` of row `row` into `out`
  // (overwritten, not cleared) as CellVariant.h types it.
  // DISP_E_BADINDEX for a row or position out of range; the reader's errors.
  HRESULT GetValue(size_t row, size_t position, VARIANT* out);

 private:
  // The most a value's buffer keeps for the next row.
  static constexpr size_t kKeptValueBytes = size_t{64} << 10;

  QueryResult() = default;
  HRESULT LoadRow(size_t row);
  HRESULT ListRows();
  HRESULT CountRows(bool handOverNone);

  std::shared_ptr<DatabaseSession> m_session;
  CachedTable* m_table = nullptr;  // owned by m_session
  std::vector<size_t> m_columns;   // selected columns, indexes into the table's
  bool m_wholeRow = false;         // every column, in the table's order
  std::shared_ptr<const RowList> m_rows;
  std::u16string m_text;    // the statement as run
  bool m_filtered = false;  // WHERE m_filterColumn = m_filterValue
  size_t m_filterColumn = 0;
  int64_t m_filterValue = 0;
  // The values of one row: m_loadedRow's, or none.
  bool m_loaded = false;
  size_t m_loadedRow = 0;
  std::vector<jet::Value> m_values;
  // Held rows (see Held) instead of a table's: also the one row of COUNT(*).
  bool m_held = false;
  bool m_counting = false;  // SELECT COUNT(*) of m_table
  std::vector<jet::Column> m_heldColumns;
  std::vector<std::vector<jet::Value>> m_heldRows;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_QUERY_H
