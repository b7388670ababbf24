/*
 * Runs a parsed SELECT against a cached table and serves its values by row and column position.
 * Run resolves names to table column indexes once, then ListRows collects row locations, not
 * values; GetValue reads a row's values when first asked and keeps that one row. Counts and held
 * results instead carry their values in m_heldRows and skip the table when read. Rerun repeats the
 * listing with the names already resolved.
 */
#include "platform/jetprovider/Query.h"

#include <cstdint>
#include <new>

#include "platform/jetprovider/AdoInterfaces.h"
#include "platform/jetprovider/CellVariant.h"
#include "platform/jetprovider/Counters.h"
#include "platform/jetprovider/Errors.h"
#include "platform/jetprovider/Names.h"
#include "platform/jetprovider/ProviderFaults.h"
#include "platform/jetprovider/Statement.h"

namespace jetprovider {

namespace {

// Compares without regard to case and takes the first match; *index is left alone when nothing
// matches.
bool FindTableColumn(const std::vector<jet::Column>& columns, std::u16string_view name,
                     size_t* index) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (EqualNoCase(columns[i].name, name)) {
      *index = i;
      return true;
    }
  }
  return false;
}

// The column of SELECT COUNT(*): a Long named as Jet names an unnamed
// expression.
jet::Column CountColumn() {
  jet::Column column;
  column.name = u"Expr1000";
  column.type = static_cast<uint8_t>(jet::ColumnType::kInt32);
  column.length = 4;
  column.fixed = true;
  return column;
}

HRESULT ResultOfStatementError(StatementError error) {
  switch (error) {
    case StatementError::kOk:
      return S_OK;
    case StatementError::kEmpty:
      return DB_E_NOCOMMAND;
    case StatementError::kReadOnly:
      return kResultReadOnly;
    case StatementError::kSyntax:
      // Shares the general command error below with any value outside the enumeration.
      break;
  }
  return DB_E_ERRORSINCOMMAND;
}

}  // namespace

HRESULT QueryResult::Run(std::shared_ptr<DatabaseSession> session, std::u16string_view statement,
                         std::unique_ptr<QueryResult>* out) {
  // The out pointer is emptied first and filled only at the end, so after any failure it is null
  // and the half-built result is destroyed.
  out->reset();
  if (session == nullptr) return E_UNEXPECTED;
  SelectStatement parsed;
  const HRESULT parseResult = ResultOfStatementError(ParseStatement(statement, &parsed));
  if (FAILED(parseResult)) return parseResult;

  std::unique_ptr<QueryResult> result(new QueryResult());
  jet::Error error = session->FindTable(parsed.table, &result->m_table);
  if (error != jet::Error::kOk) return ResultOf(error);
  const std::vector<jet::Column>& columns = result->m_table->columns();
  // The statement is only a view of the caller's text, while each rerun needs it for counting, so
  // a copy is kept. It must be set before ListRows.
  result->m_text = std::u16string(statement);

  if (parsed.count_rows) {
    result->m_held = true;
    // Held alone means fixed rows; held and counting together mean one row that a rerun works out
    // again.
    result->m_counting = true;
    result->m_heldColumns.push_back(CountColumn());
  } else if (parsed.all_columns) {
    // Here result position and table index are the same, which is what lets LoadRow read the whole
    // row in one call.
    for (size_t i = 0; i < columns.size(); ++i) result->m_columns.push_back(i);
    result->m_wholeRow = true;
  } else {
    for (const std::u16string& name : parsed.columns) {
      size_t index = 0;
      if (!FindTableColumn(columns, name, &index)) return DB_E_BADCOLUMNID;
      result->m_columns.push_back(index);
    }
  }

  result->m_filtered = parsed.has_filter;
  result->m_filterValue = parsed.filter_value;
  if (parsed.has_filter) {
    // The filter column is looked up in the table, not among the selected columns, so a statement
    // can filter on a column it does not return.
    size_t index = 0;
    if (!FindTableColumn(columns, parsed.filter_column, &index)) return DB_E_BADCOLUMNID;
    // The type is tested before the first listing, so Lookup is never asked to match an integer
    // against a column of another type.
    if (!CachedTable::IsIntegerColumn(columns[index])) return DB_E_CANTCONVERTVALUE;
    result->m_filterColumn = index;
  }
  const HRESULT listed = result->ListRows();
  if (FAILED(listed)) return listed;

  result->m_session = std::move(session);
  *out = std::move(result);
  return S_OK;
}

std::unique_ptr<QueryResult> QueryResult::Held(std::vector<jet::Column> columns,
                                               std::vector<std::vector<jet::Value>> rows) {
  std::unique_ptr<QueryResult> result(new (std::nothrow) QueryResult());
  if (result == nullptr) return nullptr;
  // No table is attached, and m_counting stays false, so Rerun leaves these rows as they are.
  result->m_held = true;
  result->m_heldColumns = std::move(columns);
  result->m_heldRows = std::move(rows);
  return result;
}

HRESULT QueryResult::ListRows() {
  // Without an index every statement of rows reads the whole table; a count
  // reads the table's definition only.
  CountRun(m_text, !m_counting);
  // Read once for each run, so a change of the setting in the middle cannot split one run between
  // two faults.
  const ProviderFault fault = CurrentProviderFault();
  if (m_counting) return CountRows(fault == ProviderFault::kNoRowsAtAll);
  // Without this, a rerun could answer row 0 with values cached from row 0 of the earlier list.
  m_loaded = false;
  m_values.clear();
  std::shared_ptr<const RowList> rows;
  jet::Error error = jet::Error::kOk;
  // A filter builds a list of its own; without one, the table's list is shared and not copied.
  if (m_filtered) {
    auto matches = std::make_shared<RowList>();
    error = m_table->Lookup(m_filterColumn, m_filterValue, matches.get());
    rows = std::move(matches);
  } else {
    error = m_table->Rows(&rows);
  }
  if (error != jet::Error::kOk) return ResultOf(error);
  // The fault replaces the list after the real read, so the scan and its errors still happen.
  // m_rows is set only on success.
  m_rows = fault == ProviderFault::kNone ? std::move(rows) : std::make_shared<const RowList>();
  return S_OK;
}

HRESULT QueryResult::CountRows(bool handOverNone) {
  uint32_t stored = 0;
  const jet::Error error = m_table->table().StoredRowCount(&stored);
  if (error != jet::Error::kOk) return ResultOf(error);
  // No Jet file holds that many rows: the definition is damaged.
  if (stored > static_cast<uint32_t>(INT32_MAX)) return kResultDamagedFile;
  std::vector<std::vector<jet::Value>> rows;
  // A table with no rows still gives one row holding 0; a dropped answer gives no row at all. The
  // new rows are swapped in last, so an error above leaves the old ones.
  if (!handOverNone) {
    jet::Value count;
    count.kind = jet::Value::Kind::kInt32;
    count.integer = stored;
    rows.push_back({count});
  }
  m_heldRows.swap(rows);
  return S_OK;
}

HRESULT QueryResult::Rerun() { return m_held && !m_counting ? S_OK : ListRows(); }

// The caller keeps position below column_count. If the statement names table columns 4 and 1,
// m_columns is {4, 1} and position 0 gives table column 4.
const jet::Column& QueryResult::column(size_t position) const {
  if (m_held) return m_heldColumns[position];
  return m_table->columns()[m_columns[position]];
}

bool QueryResult::FindColumn(std::u16string_view name, size_t* position) const {
  for (size_t i = 0; i < column_count(); ++i) {
    if (EqualNoCase(column(i).name, name)) {
      *position = i;
      return true;
    }
  }
  return false;
}

HRESULT QueryResult::LoadRow(size_t row) {
  if (m_loaded && m_loadedRow == row) return S_OK;
  // Cleared before m_values is overwritten, so a read that fails halfway cannot pass for a loaded
  // row.
  m_loaded = false;
  // The row's values are read over those of the row before, whose buffers
  // serve again; one that grew past kKeptValueBytes is let go first, so that
  // what a result keeps between rows stays small.
  for (jet::Value& value : m_values) {
    // Swapping with an empty string gives the memory back, whereas clear would keep the capacity.
    if (value.text.capacity() * sizeof(char16_t) > kKeptValueBytes) {
      std::u16string().swap(value.text);
    }
    if (value.bytes.capacity() > kKeptValueBytes) std::vector<uint8_t>().swap(value.bytes);
  }
  const jet::RowLocation& location = (*m_rows)[row];
  jet::Error error = jet::Error::kOk;
  if (m_wholeRow) {
    error = m_table->table().ReadRow(location, &m_values);
    // GetValue indexes m_values by column position, so a row with another number of values is
    // refused as damaged.
    if (error == jet::Error::kOk && m_values.size() != m_columns.size())
      error = jet::Error::kDamaged;
  } else {
    m_values.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size() && error == jet::Error::kOk; ++i) {
      error = m_table->table().ReadValue(location, m_columns[i], &m_values[i]);
    }
  }
  if (error != jet::Error::kOk) {
    m_values.clear();
    return ResultOf(error);
  }
  m_loaded = true;
  m_loadedRow = row;
  return S_OK;
}

HRESULT QueryResult::GetValue(size_t row, size_t position, VARIANT* out) {
  if (row >= row_count() || position >= column_count()) return DISP_E_BADINDEX;
  if (m_held) {
    const std::vector<jet::Value>& values = m_heldRows[row];
    // A held row may have fewer values than there are columns, so its own length is checked too.
    if (position >= values.size()) return DISP_E_BADINDEX;
    return ValueToVariant(values[position], column(position), out);
  }
  const HRESULT result = LoadRow(row);
  if (FAILED(result)) return result;
  return ValueToVariant(m_values[position], column(position), out);
}

}  // namespace jetprovider
