#ifndef MAILMIGRATE_MIGRATION_WRITEGROUP_H
#define MAILMIGRATE_MIGRATION_WRITEGROUP_H

#include <chrono>
#include <cstddef>
#include <cstdint>

// The bounds of one write transaction of the new store. A group is committed
// as soon as it holds kMaxGroupMessages messages or kMaxGroupBytes bytes of
// text, or when a message arrives kMaxGroupAge or more after the group began,
// whichever comes first; and always before a migration decides about the
// legacy file or returns. A run that stops loses at most its open group, whose
// messages are still in the legacy store for the next run.
namespace write_group {

constexpr uint32_t kMaxGroupMessages = 1024;
constexpr size_t kMaxGroupBytes = size_t{16} << 20;
constexpr std::chrono::milliseconds kMaxGroupAge{250};

// The bytes of changed pages that a group keeps in SQLite's page cache before
// SQLite writes any of them to the file early (PRAGMA cache_spill, in pages of
// the file's page size). An early write in a rollback journal first syncs the
// journal, so a group that spills pays its syncs twice, and the pages it
// changes again are written twice. Room for a group of kMaxGroupBytes and the
// pages of the table's tree around it: only a single message larger than
// that still spills, so the memory stays bounded by it.
constexpr size_t kMaxGroupCacheBytes = kMaxGroupBytes + (size_t{4} << 20);

}  // namespace write_group

#endif  // MAILMIGRATE_MIGRATION_WRITEGROUP_H
