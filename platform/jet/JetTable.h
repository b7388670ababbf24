#ifndef MAILMIGRATE_PLATFORM_JET_JETTABLE_H
#define MAILMIGRATE_PLATFORM_JET_JETTABLE_H

// A table of an open file, read through its definition.
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/DataPage.h"
#include "platform/jet/FileContext.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/RowView.h"
#include "platform/jet/TableDefinition.h"

namespace jet {

class JetTable : public Table {
 public:
  // Reads the definition on `definition_page`.
  static Error Open(std::shared_ptr<FileContext> file, uint32_t definition_page,
                    std::u16string name, std::unique_ptr<JetTable>* out);

  const std::u16string& name() const override { return m_name; }
  const std::vector<Column>& columns() const override { return m_definition.columns; }
  Error ListRows(std::vector<RowLocation>* rows) override;
  Error StoredRowCount(uint32_t* count) override {
    *count = m_definition.stored_row_count;
    return Error::kOk;
  }
  Error ReadRow(const RowLocation& row, std::vector<Value>* values) override;
  Error ReadValue(const RowLocation& row, size_t column, Value* value) override;

  // The index of the column named `name` (without regard to case), or
  // columns().size() when there is none.
  size_t FindColumn(const std::u16string& name) const;

 private:
  JetTable(std::shared_ptr<FileContext> file, std::u16string name)
      : m_file(std::move(file)), m_name(std::move(name)) {}

  // Finds the row's stored bytes, following lookup rows to where the row
  // was moved, and parses its trailer into m_view. kNoSuchRow when `row` is
  // not a live row of this table.
  Error LocateRow(const RowLocation& row, PageRef* page);
  // Checks the rows ListRows took from the pages the map lists (`listed`,
  // ascending; `rows` in their order) against the table's data pages in use
  // found by a pass over the file, not through its map (PageOwners.h): every
  // such page with live rows is listed, and the listed pages' live rows are
  // exactly theirs. kDamaged otherwise.
  Error CheckOwnedPages(const std::vector<uint32_t>& listed, const std::vector<RowLocation>& rows);

  std::shared_ptr<FileContext> m_file;
  std::u16string m_name;
  TableDefinition m_definition;
  RowView m_view;
};

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_JETTABLE_H
