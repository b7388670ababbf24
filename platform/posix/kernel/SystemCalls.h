#ifndef MAILMIGRATE_PLATFORM_POSIX_KERNEL_SYSTEMCALLS_H
#define MAILMIGRATE_PLATFORM_POSIX_KERNEL_SYSTEMCALLS_H

// The POSIX file calls under the stand-ins' file I/O (the kernel's file
// copy (renameat2 for the move that never replaces) and delete, the Jet reader's page source),
// through one table that a test may replace to fail any of them. Each entry has the contract of the
// POSIX call of its name: -1 (or a short count) with errno set on failure.
#include <sys/types.h>

namespace syscalls {

struct Table {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                   unsigned int flags);
  int (*unlink)(const char* path);
};

// The system's own calls.
const Table& SystemTable();

// The table in use: the system's unless a test installed its own.
const Table& Current();

// Makes `table` the one in use (null: the system's again) and returns the
// one it replaces. `table` must stay alive while installed; installing while
// another thread is inside a call lets that call finish on the old table.
const Table* Install(const Table* table);

}  // namespace syscalls

#endif  // MAILMIGRATE_PLATFORM_POSIX_KERNEL_SYSTEMCALLS_H
