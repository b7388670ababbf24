/*
 * Opens databases through the reader and hands out its tables, each wrapped once in a cache that
 * the session owns. Open passes what it obtained to Adopt, and FindTable then fills two structures
 * together: a list that owns the tables and a name map of plain pointers into it.
 */
#include "platform/jetprovider/Session.h"

namespace jetprovider {

DatabaseSession::DatabaseSession(std::unique_ptr<jet::Database> database)
    : m_database(std::move(database)) {}

DatabaseSession::~DatabaseSession() {
  // The map goes first because its pointers refer to objects the list owns.
  m_tablesByName.clear();
  m_tables.clear();
}

jet::Error DatabaseSession::Open(std::unique_ptr<jet::PageSource> source,
                                 const jet::OpenOptions& options,
                                 std::shared_ptr<DatabaseSession>* out) {
  out->reset();
  std::unique_ptr<jet::Database> database;
  const jet::Error error = jet::Database::Open(std::move(source), options, &database);
  if (error != jet::Error::kOk) return error;
  if (database == nullptr) return jet::Error::kDamaged;
  *out = Adopt(std::move(database));
  return jet::Error::kOk;
}

std::shared_ptr<DatabaseSession> DatabaseSession::Adopt(std::unique_ptr<jet::Database> database) {
  return std::shared_ptr<DatabaseSession>(new DatabaseSession(std::move(database)));
}

jet::Error DatabaseSession::FindTable(std::u16string_view name, CachedTable** table) {
  *table = nullptr;
  std::u16string key(name);
  const auto known = m_tablesByName.find(key);
  if (known != m_tablesByName.end()) {
    *table = known->second;
    return jet::Error::kOk;
  }
  std::unique_ptr<jet::Table> opened;
  // The reader resolves the spelling. If ORDERS is asked for after Orders, the map misses, the
  // table is opened again, its own name is found below, and the second handle is dropped.
  const jet::Error error = m_database->OpenTable(std::u16string(name), &opened);
  if (error != jet::Error::kOk) return error;
  if (opened == nullptr) return jet::Error::kDamaged;
  // Another spelling of a table already open shares its cache.
  std::u16string canonical = opened->name();
  const auto same = m_tablesByName.find(canonical);
  if (same != m_tablesByName.end()) {
    m_tablesByName.emplace(std::move(key), same->second);
    *table = same->second;
    return jet::Error::kOk;
  }
  // Held by pointer so that a growing list never moves a table callers already hold.
  m_tables.push_back(std::make_unique<CachedTable>(std::move(opened)));
  CachedTable* cached = m_tables.back().get();
  m_tablesByName.emplace(std::move(canonical), cached);
  m_tablesByName.emplace(std::move(key), cached);
  *table = cached;
  return jet::Error::kOk;
}

}  // namespace jetprovider
