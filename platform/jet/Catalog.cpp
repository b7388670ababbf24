/*
 * Lists the user tables by opening the catalog itself as a table and filtering its rows. The
 * needed columns are found by name once, then each row is read one column at a time: type and
 * flags decide whether it is kept, and only then are its id and name read. A failed read ends the
 * listing with its error, and the tables found before it stay in the output.
 */
#include "platform/jet/Catalog.h"

#include "platform/jet/JetTable.h"

namespace jet {
namespace {

constexpr uint32_t kCatalogPage = 2;
constexpr int64_t kTableType = 1;
constexpr uint32_t kSystemFlags = 0x80000002u;
constexpr uint32_t kPageOfId = 0x00FFFFFFu;

}  // namespace

Error ReadCatalog(const std::shared_ptr<FileContext>& file, std::vector<CatalogEntry>* tables) {
  tables->clear();
  std::unique_ptr<JetTable> catalog;
  if (Error e = JetTable::Open(file, kCatalogPage, u"MSysObjects", &catalog); e != Error::kOk) {
    // Whatever else Open reports means the catalog is unusable, so callers see damage; only a
    // failed read keeps its own code.
    return e == Error::kIo ? e : Error::kDamaged;
  }
  const size_t id = catalog->FindColumn(u"Id");
  const size_t name = catalog->FindColumn(u"Name");
  const size_t type = catalog->FindColumn(u"Type");
  const size_t flags = catalog->FindColumn(u"Flags");
  const size_t none = catalog->columns().size();
  if (id == none || name == none || type == none || flags == none) return Error::kDamaged;

  std::vector<RowLocation> rows;
  if (Error e = catalog->ListRows(&rows); e != Error::kOk) return e;
  Value value;
  for (const RowLocation& row : rows) {
    if (Error e = catalog->ReadValue(row, type, &value); e != Error::kOk) return e;
    const bool integer = value.kind == Value::Kind::kInt16 || value.kind == Value::Kind::kInt32;
    if (!integer || value.integer != kTableType) continue;
    if (Error e = catalog->ReadValue(row, flags, &value); e != Error::kOk) return e;
    // A null flags value counts as no flag set, so the row is kept.
    if (value.kind != Value::Kind::kNull &&
        (static_cast<uint32_t>(value.integer) & kSystemFlags) != 0) {
      continue;
    }
    if (Error e = catalog->ReadValue(row, id, &value); e != Error::kOk) return e;
    if (value.kind != Value::Kind::kInt32) return Error::kDamaged;
    CatalogEntry entry;
    // The low 24 bits of the id are the page: 0x0100002A gives page 0x2A.
    entry.definition_page = static_cast<uint32_t>(value.integer) & kPageOfId;
    if (Error e = catalog->ReadValue(row, name, &value); e != Error::kOk) return e;
    if (value.kind != Value::Kind::kText) return Error::kDamaged;
    entry.name = std::move(value.text);
    tables->push_back(std::move(entry));
  }
  return Error::kOk;
}

}  // namespace jet
