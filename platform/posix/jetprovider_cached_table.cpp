/*
 * Answers equality lookups on the integer columns of a table without scanning it each time. The
 * row list is read on first need and kept. The first Lookup on a column reads that column once to
 * build an index of positions in the list; later ones use the index alone. Failures are kept too,
 * so a failed listing or index build is reported again and not retried.
 */
#include "platform/posix/jetprovider_cached_table.h"

#include <limits>

namespace jetprovider {

namespace {

constexpr uint32_t kEndOfChain = std::numeric_limits<uint32_t>::max();

}  // namespace

CachedTable::CachedTable(std::unique_ptr<jet::Table> table) : m_table(std::move(table)) {}

bool CachedTable::IsIntegerColumn(const jet::Column& column) {
  const auto type = static_cast<jet::ColumnType>(column.type);
  return type == jet::ColumnType::kByte || type == jet::ColumnType::kInt16 ||
         type == jet::ColumnType::kInt32;
}

jet::Error CachedTable::Rows(std::shared_ptr<const RowList>* rows) {
  if (!m_listed) {
    auto listed = std::make_shared<RowList>();
    m_listStatus = m_table->ListRows(listed.get());
    // Positions are stored as uint32_t and must stay below kEndOfChain, or a real row would read
    // as the end of a chain.
    if (m_listStatus == jet::Error::kOk && listed->size() >= kEndOfChain) {
      m_listStatus = jet::Error::kDamaged;  // more rows than any file can hold
    }
    if (m_listStatus == jet::Error::kOk) m_rows = std::move(listed);
    m_listed = true;
  }
  if (m_listStatus != jet::Error::kOk) return m_listStatus;
  *rows = m_rows;
  return jet::Error::kOk;
}

jet::Error CachedTable::BuildIndex(size_t column, IntegerIndex* index) {
  std::shared_ptr<const RowList> rows;
  jet::Error error = Rows(&rows);
  if (error != jet::Error::kOk) return error;
  // One link per row, so the rows sharing a value form a list without an allocation for each
  // value.
  index->next.assign(rows->size(), kEndOfChain);
  index->chains.reserve(rows->size());
  jet::Value value;
  for (size_t i = 0; i < rows->size(); ++i) {
    error = m_table->ReadValue((*rows)[i], column, &value);
    if (error != jet::Error::kOk) return error;
    // Null rows join no chain, so no lookup value matches them.
    if (value.kind == jet::Value::Kind::kNull) continue;
    const uint32_t position = static_cast<uint32_t>(i);
    // Appending at `last` keeps matches in row order without walking the chain. For values 7,
    // null, 7, 7 the chain of 7 has first 0 and last 3, with next[0] = 2 and next[2] = 3.
    auto inserted = index->chains.emplace(value.integer, Chain{position, position});
    if (!inserted.second) {
      index->next[inserted.first->second.last] = position;
      inserted.first->second.last = position;
    }
  }
  return jet::Error::kOk;
}

jet::Error CachedTable::Lookup(size_t column, int64_t value, RowList* matches) {
  matches->clear();
  // Checked before an index is built, since BuildIndex takes value.integer from every value that
  // is not null.
  if (column >= columns().size() || !IsIntegerColumn(columns()[column])) {
    return jet::Error::kDamaged;
  }
  auto found = m_indexes.find(column);
  if (found == m_indexes.end()) {
    IntegerIndex index;
    index.status = BuildIndex(column, &index);
    if (index.status != jet::Error::kOk) {
      // Keep only the error: a partial index could answer wrongly.
      index.chains.clear();
      index.next.clear();
    }
    found = m_indexes.emplace(column, std::move(index)).first;
  }
  const IntegerIndex& index = found->second;
  if (index.status != jet::Error::kOk) return index.status;
  const auto chain = index.chains.find(value);
  if (chain == index.chains.end()) return jet::Error::kOk;
  for (uint32_t position = chain->second.first; position != kEndOfChain;
       position = index.next[position]) {
    // m_rows is set here: an index with status kOk exists only after Rows succeeded.
    matches->push_back((*m_rows)[position]);
  }
  return jet::Error::kOk;
}

}  // namespace jetprovider
