#ifndef MAILMIGRATE_TESTS_RELIABILITY_POWERLOSSVFS_H
#define MAILMIGRATE_TESTS_RELIABILITY_POWERLOSSVFS_H

// A test-only SQLite VFS that loses power. Installed, it is the process's default VFS over the
// one that was, so every database this process opens by name goes through it (the library's new
// store included). Writes and truncations reach the files at once, but until the file is synced
// each is also kept aside with the bytes it replaced. At the chosen write or sync (counted
// together, 1 = the first) the power fails inside that call: every write and truncation not yet
// synced is undone, newest first, so the files hold what the disk held at its last sync;
// optionally a random part of them (each with even odds, from a seed) is then applied again in a
// shuffled order, as a disk that had written some of its cache may leave it. The syncs may also
// be counted alone, to lose the power in each of a run's commits. Then the process
// ends at once with kPowerLossExitStatus, running nothing more.
//
// Removing a file counts as durable at once, and a sync makes durable only the writes to the
// file it syncs. Files without a name (SQLite's temporary files) are passed through untracked.
//
// For a child process that is meant to be lost: install it after fork, never in a test process
// that goes on. Safe to use from the threads of one migration.
#include <cstdint>

namespace reliability {

constexpr int kPowerLossExitStatus = 77;

struct PowerLossPlan {
  int failAt = 0;                       // the write or sync at which the power fails; 0: never
  bool syncsOnly = false;               // failAt counts the syncs alone
  bool someUnsyncedWritesLand = false;  // apply a random part of the lost writes again
  uint64_t seed = 0;                    // chooses and orders that part
};

class PowerLossVfs {
 public:
  // Registers the VFS as the default with `plan`; false when SQLite refused it.
  static bool Install(const PowerLossPlan& plan);
  // Writes and syncs (syncs alone, with syncsOnly) passed through since Install.
  static int Events();
};

}  // namespace reliability

#endif  // MAILMIGRATE_TESTS_RELIABILITY_POWERLOSSVFS_H
