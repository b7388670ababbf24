#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_NEWSTOREROWS_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_NEWSTOREROWS_H

#include <cstdint>
#include <string>

// The highest row id of t_emails in the new store at `path` (0 for an empty
// table), read without taking any lock, so that a migration writing the store
// at the same moment is never made to fail or wait. The library only appends
// rows and each new row takes the next id, so the difference of two readings
// is the number of rows written in between. -1 when the store cannot be read
// just now: missing, not a store, or caught in the middle of a write. Meant
// for progress displays only.
int64_t ReadNewStoreRowMark(const std::string& path);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_NEWSTOREROWS_H
