// bench-read-floor STORE
//
// The read floor of a migration: opens the legacy store STORE with the
// legacy stores' password through the database layer and the provider the
// migration reads with, runs "SELECT * FROM t_emails" once and fetches the
// seventeen values of every row by name, dropping them. Opening and the scan
// are timed. Prints one line:
//   seconds=<timed> messages=<rows read>
// Exit status: 0 when the whole table was read, 1 otherwise, 2 on bad arguments.
#include <chrono>
#include <cstdio>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "db/ScopedVariant.h"
#include "migration/JetMailStore.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kColumns[] = {"f_id",
                                "f_uidl",
                                "f_subject",
                                "f_from",
                                "f_to",
                                "f_cc",
                                "f_bcc",
                                "f_date",
                                "f_size",
                                "f_mimetext",
                                "f_folderid",
                                "f_read",
                                "f_attachmentcount",
                                "f_history",
                                "f_tag",
                                "f_hasbody",
                                "f_deleted"};

// Rows of t_emails read in full; -1 when the table cannot be read to its end.
long long ScanMessages(CAdoConnection& connection) {
  CAdoRecordset rows;
  if (connection.Execute("SELECT * FROM t_emails", &rows) < 1) return rows.Get() ? 0 : -1;
  if (!rows.MoveFirst()) return -1;
  long long count = 0;
  while (!rows.IsEOF()) {
    for (const char* column : kColumns) {
      CScopedVariant value;
      if (!rows.GetFieldValue(value.Get(), column)) return -1;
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
