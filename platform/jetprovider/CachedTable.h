#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_CACHEDTABLE_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_CACHEDTABLE_H

// One table of an open database, kept open while the database is. Nothing
// of its rows is kept between calls: every listing and every lookup reads the
// table again, as a Jet query without an index does.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/jet/JetDatabase.h"

namespace jetprovider {

typedef std::vector<jet::RowLocation> RowList;

class CachedTable {
 public:
  explicit CachedTable(std::unique_ptr<jet::Table> table);
  CachedTable(const CachedTable&) = delete;
  CachedTable& operator=(const CachedTable&) = delete;

  jet::Table& table() const { return *m_table; }
  const std::vector<jet::Column>& columns() const { return m_table->columns(); }

  // True for the columns Lookup accepts: Byte, Integer and Long.
  static bool IsIntegerColumn(const jet::Column& column);

  // Every live row in scan order: one scan of the table.
  jet::Error Rows(std::shared_ptr<const RowList>* rows);

  // The rows whose value in integer column `column` (an index into
  // columns(); kDamaged for any other column) equals `value`, in scan
  // order; NULL never matches. The reader knows no index of the file, so
  // every lookup is one scan of the table, reading that column of every row.
  jet::Error Lookup(size_t column, int64_t value, RowList* matches);

 private:
  std::unique_ptr<jet::Table> m_table;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_CACHEDTABLE_H
