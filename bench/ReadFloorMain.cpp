// bench-read-floor STORE
//
// The read floor of a migration: opens the legacy store STORE with the
// legacy stores' password through the database layer and the provider the
// migration reads with, runs "SELECT * FROM t_emails" once and fetches the
// seventeen values of every row as the migration does (the columns bound by
// name once, then read through the Field objects found), dropping them.
// Opening and the scan are timed. Prints one line:
//   seconds=<timed> messages=<rows read>
// Exit status: 0 when the whole table was read, 1 otherwise, 2 on bad arguments.
#include <chrono>
#include <cstdio>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "db/ScopedVariant.h"
#include "migration/JetMailStore.h"
#include "migration/StoredColumns.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rows of t_emails read in full; -1 when the table cannot be read to its end.
long long ScanMessages(CAdoConnection& connection) {
  CAdoRecordset rows;
  if (connection.Execute("SELECT * FROM t_emails", &rows) < 1) return rows.Get() ? 0 : -1;
  if (!rows.MoveFirst()) return -1;
  // The columns a migration reads: the id, and those the new store keeps.
  const char* columns[1 + kStoredColumnCount] = {"f_id"};
  for (size_t i = 0; i < kStoredColumnCount; ++i) columns[1 + i] = kStoredColumnNames[i];
  if (!rows.BindFields(columns, 1 + kStoredColumnCount)) return -1;
  long long count = 0;
  while (!rows.IsEOF()) {
    for (size_t column = 0; column < 1 + kStoredColumnCount; ++column) {
      CScopedVariant value;
      if (!rows.GetBoundFieldValue(value.Get(), column)) return -1;
    }
    ++count;
    if (!rows.MoveNext()) return -1;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-read-floor STORE\n");
    return 2;
  }
  const Clock::time_point start = Clock::now();
  long long messages = -1;
  {
    CAdoConnection connection;
    if (connection.Open(argv[1], CJetMailStore::kDefaultPassword))
      messages = ScanMessages(connection);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (messages < 0) {
    std::fprintf(stderr, "bench-read-floor: %s: cannot read t_emails\n", argv[1]);
    return 1;
  }
  std::printf("seconds=%.6f messages=%lld\n", seconds, messages);
  return 0;
}
