/*
 * Lists and searches the rows of one table it owns; Lookup builds on Rows and then reads the
 * wanted column row by row, so its cost grows with the table.
 */
#include "platform/jetprovider/CachedTable.h"

namespace jetprovider {

CachedTable::CachedTable(std::unique_ptr<jet::Table> table) : m_table(std::move(table)) {}

bool CachedTable::IsIntegerColumn(const jet::Column& column) {
  const auto type = static_cast<jet::ColumnType>(column.type);
  return type == jet::ColumnType::kByte || type == jet::ColumnType::kInt16 ||
         type == jet::ColumnType::kInt32;
}

jet::Error CachedTable::Rows(std::shared_ptr<const RowList>* rows) {
  auto listed = std::make_shared<RowList>();
  const jet::Error error = m_table->ListRows(listed.get());
  // On failure *rows keeps what it held before.
  if (error != jet::Error::kOk) return error;
  *rows = std::move(listed);
  return jet::Error::kOk;
}

jet::Error CachedTable::Lookup(size_t column, int64_t value, RowList* matches) {
  matches->clear();
  if (column >= columns().size() || !IsIntegerColumn(columns()[column])) {
    return jet::Error::kDamaged;
  }
  std::shared_ptr<const RowList> rows;
  jet::Error error = Rows(&rows);
  if (error != jet::Error::kOk) return error;
  // Matches are gathered apart, so an error midway leaves the caller's list empty, not partial.
  RowList found;
  jet::Value cell;
  for (const jet::RowLocation& location : *rows) {
    error = m_table->ReadValue(location, column, &cell);
    if (error != jet::Error::kOk) return error;
    // DecodeValue sets integer to 0 for a NULL, so without the kind test a lookup of 0 could match
    // NULL cells.
    if (cell.kind != jet::Value::Kind::kNull && cell.integer == value) found.push_back(location);
  }
  matches->swap(found);
  return jet::Error::kOk;
}

}  // namespace jetprovider
