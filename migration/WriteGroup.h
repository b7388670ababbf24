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

constexpr uint32_t kMaxGroupMessages = 16384;
constexpr size_t kMaxGroupBytes = size_t{16} << 20;
constexpr std::chrono::milliseconds kMaxGroupAge{250};

// The three bounds as one value: these by default, others for a store made
// to commit more often (a test that needs many groups of few messages).
struct Bounds {
  uint32_t messages = kMaxGroupMessages;
  size_t bytes = kMaxGroupBytes;
  std::chrono::milliseconds age = kMaxGroupAge;
};

}  // namespace write_group

#endif  // MAILMIGRATE_MIGRATION_WRITEGROUP_H
