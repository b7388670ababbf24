#ifndef MAILMIGRATE_MIGRATION_MIGRATIONDRIVER_H
#define MAILMIGRATE_MIGRATION_MIGRATIONDRIVER_H

#include <cstdint>
#include <string>

#include "migration/MailStore.h"

// Migrates one account: copies the template new store into the account folder
// unless a new store is there already, opens `source` on the legacy store and
// `target` on the new store, and offers every listed message to the target.
// Returns how many messages `target` accepted.
//
// The legacy file is deleted only when the migration is complete: the listing
// succeeded and every listed message is now in the target (written by this
// call, or refused because its UIDL is there already). Otherwise it is kept,
// so a later call can finish the job.
//
// When the target holds UIDLs already, the source's UIDLs are listed first
// and a message whose UIDL the target holds is passed over without being
// read; it counts as being in the target. A failed UIDL listing makes the
// migration incomplete, and every message is then read whole.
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
int32_t MigrateAccount(const char* account, const std::string& moduleDirectory,
                       CMailStore& source, CMailStore& target);

// MigrateAccount with the legacy store as source, the SQLite store as target
// and the folder of this library (see StoredModuleHandle) as module directory.
// 0 when that folder cannot be obtained. Never throws.
int32_t RunMigration(const char* account);

#endif  // MAILMIGRATE_MIGRATION_MIGRATIONDRIVER_H
