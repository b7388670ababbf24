#include "platform/jet/JetTable.h"

#include <algorithm>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/NameCompare.h"
#include "platform/jet/PageOwners.h"
#include "platform/jet/UsageMap.h"
#include "platform/jet/ValueDecoder.h"

namespace jet {
namespace {

// A moved row points at its new place; a row moved again points on. Real
// files move a row once; the bound only stops loops.
constexpr int kMaxLookupHops = 16;

}  // namespace

Error JetTable::Open(std::shared_ptr<FileContext> file, uint32_t definition_page,
                     std::u16string name, std::unique_ptr<JetTable>* out) {
  std::unique_ptr<JetTable> table(new JetTable(std::move(file), std::move(name)));
  if (Error e = ReadTableDefinition(table->m_file->pages, definition_page,
                                    table->m_file->decode_ansi, &table->m_definition);
      e != Error::kOk) {
    return e;
  }
  *out = std::move(table);
  return Error::kOk;
}

size_t JetTable::FindColumn(const std::u16string& name) const {
  for (size_t i = 0; i < m_definition.columns.size(); ++i) {
    if (SameName(m_definition.columns[i].name, name)) return i;
  }
  return m_definition.columns.size();
}

Error JetTable::CheckOwnedPages(const std::vector<uint32_t>& listed,
                                const std::vector<RowLocation>& rows) {
  const std::vector<OwnedPage>* owned = nullptr;
  if (Error e = FindOwnedPages(*m_file, &owned); e != Error::kOk) return e;
  PageReader& pages = m_file->pages;
  const auto by_page = [](const RowLocation& a, const RowLocation& b) { return a.page < b.page; };
  uint64_t owned_live = 0;
  for (const OwnedPage& entry : *owned) {
    if (entry.owner != m_definition.page) continue;
    if (std::binary_search(listed.begin(), listed.end(), entry.page)) {
      // Its live rows are those the map's pass just took from it.
      const auto range =
          std::equal_range(rows.begin(), rows.end(), RowLocation{entry.page, 0}, by_page);
      owned_live += static_cast<uint64_t>(range.second - range.first);
      continue;
    }
    PageRef page;
    uint16_t live = 0;
    if (Error e = pages.Get(entry.page, &page); e != Error::kOk) return e;
    if (!IsDataPageOf(page, m_definition.page)) return Error::kDamaged;
    if (Error e = CountLiveRows(page.data(), page.size(), pages.format(), &live); e != Error::kOk) {
      return e;
    }
    // A page in use with live rows that the map leaves out: a lost map bit.
    if (live != 0) return Error::kDamaged;
  }
  // A listed page with live rows that the pass did not find in use (marked
  // free, or owned by another table) leaves rows unaccounted for.
  if (owned_live != rows.size()) return Error::kDamaged;
  return Error::kOk;
}

Error JetTable::ListRows(std::vector<RowLocation>* rows) {
  rows->clear();
  PageReader& pages = m_file->pages;
  std::vector<uint32_t> listed;
  if (Error e = ReadUsageMap(pages, m_definition.used_pages, &listed); e != Error::kOk) return e;
  for (uint32_t page_number : listed) {
    PageRef page;
    if (Error e = pages.Get(page_number, &page); e != Error::kOk) return e;
    // Every page a table's map lists in the sample files is a data page of
    // that table: anything else is damage, and skipping it would drop rows.
    if (!IsDataPageOf(page, m_definition.page)) return Error::kDamaged;
    uint16_t count = 0;
    if (Error e = RowCount(page, pages.format(), &count); e != Error::kOk) return e;
    const uint8_t* directory = page.data() + pages.format().data_row_offsets;
    for (uint16_t row = 0; row < count; ++row) {
      if (Load16(directory + size_t{2} * row) & kRowDeleted) continue;
      rows->push_back(RowLocation{page_number, row});
    }
  }
  // The pass over the file must find the same rows.
  return CheckOwnedPages(listed, *rows);
}

Error JetTable::LocateRow(const RowLocation& row, PageRef* page) {
  PageReader& pages = m_file->pages;
  const Format& format = pages.format();
  if (row.page >= pages.page_count()) return Error::kNoSuchRow;
  if (Error e = pages.Get(row.page, page); e != Error::kOk) return e;
  if (!IsDataPageOf(*page, m_definition.page)) return Error::kNoSuchRow;
  RowSpan span;
  if (Error e = FindRow(*page, format, row.row, &span); e != Error::kOk) return e;
  if (span.flags & kRowDeleted) return Error::kNoSuchRow;
  for (int hops = 0; span.flags & kRowLookup; ++hops) {
    if (hops == kMaxLookupHops || span.end - span.start < 4) return Error::kDamaged;
    const RowPointer target = LoadRowPointer(page->data() + span.start);
    PageRef next;
    if (Error e = pages.Get(target.page, &next); e != Error::kOk) return e;
    if (!IsDataPageOf(next, m_definition.page)) return Error::kDamaged;
    if (FindRow(next, format, target.row, &span) != Error::kOk) return Error::kDamaged;
    // A moved row is stored with the deleted flag, so that the scan takes it
    // only through its lookup row (all 60 lookup rows of the sample files);
    // one without it would be listed twice.
    if ((span.flags & kRowDeleted) == 0) return Error::kDamaged;
    *page = std::move(next);
  }
  return m_view.Parse(format, m_definition, page->data() + span.start, span.end - span.start);
}

Error JetTable::ReadRow(const RowLocation& row, std::vector<Value>* values) {
  PageRef page;
  if (Error e = LocateRow(row, &page); e != Error::kOk) return e;
  const size_t count = m_definition.columns.size();
  values->resize(count);
  const ValueContext context{&m_file->pages, &m_file->decode_ansi};
  for (size_t i = 0; i < count; ++i) {
    Field field;
    if (Error e = m_view.Get(m_definition, i, &field); e != Error::kOk) return e;
    if (Error e =
            DecodeValue(context, m_definition.columns[i], field, m_view.data(), &(*values)[i]);
        e != Error::kOk) {
      return e;
    }
  }
  return Error::kOk;
}

Error JetTable::ReadValue(const RowLocation& row, size_t column, Value* value) {
  if (column >= m_definition.columns.size()) return Error::kNotFound;
  PageRef page;
  if (Error e = LocateRow(row, &page); e != Error::kOk) return e;
  Field field;
  if (Error e = m_view.Get(m_definition, column, &field); e != Error::kOk) return e;
  const ValueContext context{&m_file->pages, &m_file->decode_ansi};
  return DecodeValue(context, m_definition.columns[column], field, m_view.data(), value);
}

}  // namespace jet
