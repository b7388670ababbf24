#ifndef MAILMIGRATE_PLATFORM_POSIX_JETPROVIDER_CACHED_TABLE_H
#define MAILMIGRATE_PLATFORM_POSIX_JETPROVIDER_CACHED_TABLE_H

// One table of an open database with what the provider keeps of it while the
// database is open: its rows in scan order, listed once, and an index of the
// row positions by value for each integer column a lookup has used.
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/jet/jet_database.h"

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

  // Every live row in scan order. The first call lists them; later calls
  // share that list, or answer the listing's error again.
  jet::Error Rows(std::shared_ptr<const RowList>* rows);

  // The rows whose value in integer column `column` (an index into
  // columns(); kDamaged for any other column) equals `value`, in scan
  // order; NULL never matches. The first
  // lookup on a column reads that column of every row into an index, so each
  // lookup after it costs O(1) plus its matches. An error while indexing is
  // kept: every later lookup on that column fails with it.
  jet::Error Lookup(size_t column, int64_t value, RowList* matches);

 private:
  // The rows of one value: the first and last of a chain through m_next.
  struct Chain {
    uint32_t first;
    uint32_t last;
  };
  struct IntegerIndex {
    jet::Error status = jet::Error::kOk;
    std::unordered_map<int64_t, Chain> chains;
    std::vector<uint32_t> next;  // per row of the list: the next row of its value
  };

  jet::Error BuildIndex(size_t column, IntegerIndex* index);

  std::unique_ptr<jet::Table> m_table;
  bool m_listed = false;
  jet::Error m_listStatus = jet::Error::kOk;
  std::shared_ptr<const RowList> m_rows;
  std::map<size_t, IntegerIndex> m_indexes;  // by column
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_POSIX_JETPROVIDER_CACHED_TABLE_H
