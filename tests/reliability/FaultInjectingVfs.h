#ifndef MAILMIGRATE_TESTS_RELIABILITY_FAULTINJECTINGVFS_H
#define MAILMIGRATE_TESTS_RELIABILITY_FAULTINJECTINGVFS_H

// A test-only SQLite VFS over the one that was the default. Installed, it is the process's
// default VFS, so every database this process opens by name goes through it (the library's new
// store included: both use the same shared libsqlite3). It passes every call on; armed, it makes
// the Nth call of one kind fail with the error a failing disk gives, either that call alone or
// that call and every later one of the kind. It also counts the sleeps SQLite asks for, which
// only a busy handler does.
//
// One per process; use it from one thread at a time (a migration writes its new store on a
// thread of its own, after opening it and before closing it on the calling one).
#include <string>

namespace reliability {

enum class FaultKind {
  kOpen,    // opening a file: SQLITE_CANTOPEN
  kRead,    // SQLITE_IOERR_READ
  kWrite,   // SQLITE_IOERR_WRITE
  kSync,    // SQLITE_IOERR_FSYNC
  kLock,    // taking a lock: SQLITE_IOERR_LOCK
  kDelete,  // removing a file (the rollback journal, at commit): SQLITE_IOERR_DELETE
};
const char* FaultKindName(FaultKind kind);

enum class FaultPersistence { kOnce, kFromThenOn };

class FaultInjectingVfs {
 public:
  // Registers the VFS as the default on first use; null when SQLite refused it.
  static FaultInjectingVfs* Installed();

  // Counts calls from 0 again and fails the `nth` call (1 = the first) of `kind`; with
  // kFromThenOn every later call of that kind fails too. A failing call returns `code` when it
  // is not 0 (SQLITE_FULL: a write that finds the disk full), the kind's own error otherwise.
  void Arm(FaultKind kind, int nth, FaultPersistence persistence, int code = 0);
  // Passes every call on from now on.
  void Disarm();

  // Calls of `kind` since the last Arm (or ResetCounts), failed ones included.
  int Calls(FaultKind kind) const;
  // Calls failed since the last Arm.
  int Failures() const;
  // Sleeps SQLite asked for since the last ResetCounts.
  int Sleeps() const;
  void ResetCounts();
};

}  // namespace reliability

#endif  // MAILMIGRATE_TESTS_RELIABILITY_FAULTINJECTINGVFS_H
