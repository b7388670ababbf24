#ifndef MAILMIGRATE_MIGRATION_OUTCOMERECORDFILE_H
#define MAILMIGRATE_MIGRATION_OUTCOMERECORDFILE_H

#include <string>

#include "migration/AccountOutcome.h"

// WriteOutcomeRecord under another name: replaces `folder` + `name` (folder
// ends in the path separator) with `outcome`'s record the same way, through
// a temporary file of this call's own moved over it. False when it could not
// be written; then no file of that name was touched and no temporary is left.
bool WriteOutcomeRecordAs(const std::string& folder, const std::string& name,
                          const AccountOutcome& outcome);

#endif  // MAILMIGRATE_MIGRATION_OUTCOMERECORDFILE_H
