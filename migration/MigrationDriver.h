#ifndef MAILMIGRATE_MIGRATION_MIGRATIONDRIVER_H
#define MAILMIGRATE_MIGRATION_MIGRATIONDRIVER_H

#include <cstdint>
#include <string>

#include "migration/AccountOutcome.h"
#include "migration/MailStore.h"

// What a call of MigrateAccount does with the account.
enum class MigrationMode {
  kMigrate,   // what convert does: write, prove, delete mail.003 when complete
  kCheck,     // write nothing anywhere: read both stores (the new store only
              // read, not made when missing) and tell what kMigrate would do
  kSetAside,  // kMigrate; then, when the migration is not complete only because
              // rows of mail.003 cannot be read, its page is damaged or its
              // count disagrees, and every readable message is in mail.004,
              // moves mail.003 to a kept name beside it instead of deleting it
};

// Migrates one account: copies the template new store into the account folder
// unless a new store is there already, opens `source` on the legacy store and
// `target` on the new store, and offers every listed message that `target`
// lacks to it. Returns how many messages `target` committed.
//
// A message is recognised as the target's IdentifyByContent says: by its UIDL
// when that UIDL is not empty and no other listed message carries it, by its
// content otherwise. One whose UIDL the target holds is passed over without
// being read. When the source's UIDLs cannot be listed beside its ids, every
// message is recognised by its content and the migration is incomplete.
//
// The legacy file is deleted only when the migration is complete (the
// listings succeeded and every message not passed over was read) and the new
// store's file, as it stands after the copy, holds every listed message: the
// store opened afresh, or, when it wrote nothing and the file is still as it
// read it (CMailStore::HoldsWhatItRead), as it stands open. Otherwise the
// legacy file is kept, so a later call can finish the job.
//
// The target's WriteMail and LastOutcome are called on a thread the call
// starts (CBackgroundMailWriter), so that reading a message overlaps writing
// the ones before it. Every other call on the target is made on the caller's
// thread, before that thread starts or after it has ended; the source is used
// on the caller's thread alone.
//
// An account that is not a single folder name (IsSingleFolderName) gives 0
// without touching a file or a store. Both stores are closed before the call
// returns. Never throws.
//
// `outcome`, when given, receives what the call did (for kCheck: would do).
// Except for kCheck, the outcome record (OutcomeRecord.h) is written into
// the account folder when that folder exists.
int32_t MigrateAccount(const char* account, const std::string& moduleDirectory, CMailStore& source,
                       CMailStore& target, AccountOutcome* outcome = nullptr,
                       MigrationMode mode = MigrationMode::kMigrate);

// MigrateAccount with the legacy store as source, the SQLite store as target
// and `directory` (ending in the path separator; its mail/ holds the
// accounts) as module directory: for programs that run the migration code
// themselves (a check, a set-aside) rather than through the library.
int32_t RunAccountMigration(const char* account, const std::string& directory, MigrationMode mode,
                            AccountOutcome* outcome);

// MigrateAccount with the legacy store as source, the SQLite store as target
// and the folder of this library (see StoredModuleHandle) as module directory.
// 0 when that folder cannot be obtained. Never throws.
int32_t RunMigration(const char* account);

#endif  // MAILMIGRATE_MIGRATION_MIGRATIONDRIVER_H
