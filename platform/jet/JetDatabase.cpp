// Database::Open and the database object it hands out.
#include "platform/jet/JetDatabase.h"

#include "platform/jet/Catalog.h"
#include "platform/jet/FileContext.h"
#include "platform/jet/FileHeader.h"
#include "platform/jet/JetTable.h"
#include "platform/jet/NameCompare.h"

namespace jet {
namespace {

// Page 0 header, page 1 global map, page 2 the catalog's definition.
constexpr uint32_t kMinimumPages = 3;

// The database object: the table list is read once at opening and kept, while the file context is
// shared with the tables opened from it, which keeps the pages alive after this object is gone.
class JetDatabase : public Database {
 public:
  JetDatabase(std::shared_ptr<FileContext> file, std::vector<CatalogEntry> tables)
      : m_file(std::move(file)), m_tables(std::move(tables)) {}

  int jet_version() const override { return m_file->pages.format().version; }

  std::vector<std::u16string> TableNames() const override {
    std::vector<std::u16string> names;
    names.reserve(m_tables.size());
    for (const CatalogEntry& entry : m_tables) names.push_back(entry.name);
    return names;
  }

  // The first entry in catalog order whose name matches wins. The table is opened under the
  // catalog's spelling, not the caller's, and *out is set only on success.
  Error OpenTable(const std::u16string& name, std::unique_ptr<Table>* out) override {
    for (const CatalogEntry& entry : m_tables) {
      if (!SameName(entry.name, name)) continue;
      std::unique_ptr<JetTable> table;
      if (Error e = JetTable::Open(m_file, entry.definition_page, entry.name, &table);
          e != Error::kOk) {
        return e;
      }
      *out = std::move(table);
      return Error::kOk;
    }
    return Error::kNoSuchTable;
  }

 private:
  std::shared_ptr<FileContext> m_file;
  std::vector<CatalogEntry> m_tables;
};

}  // namespace

// Each step relies on the one before: the header gives the format and key that the page reader
// needs, and the catalog is read through that reader. On failure *out is left untouched, and the
// source is released with the locals.
Error Database::Open(std::unique_ptr<PageSource> source, const OpenOptions& options,
                     std::unique_ptr<Database>* out) {
  if (source == nullptr) return Error::kNotFound;
  FileHeader header;
  if (Error e = ReadFileHeader(*source, &header); e != Error::kOk) return e;
  // A wrong password is reported before any page beyond the header is read.
  if (Error e = CheckPassword(header, options.password, options.decode_ansi); e != Error::kOk) {
    return e;
  }
  // Ownership of the source passes to the context here, so the raw header reads above have to come
  // first.
  auto file = std::make_shared<FileContext>(std::move(source), *header.format, header.encoding_key,
                                            options.decode_ansi);
  // Checked before ReadCatalog, which starts at page 2.
  if (file->pages.page_count() < kMinimumPages) return Error::kDamaged;
  std::vector<CatalogEntry> tables;
  if (Error e = ReadCatalog(file, &tables); e != Error::kOk) return e;
  *out = std::make_unique<JetDatabase>(std::move(file), std::move(tables));
  return Error::kOk;
}

}  // namespace jet
