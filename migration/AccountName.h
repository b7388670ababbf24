#ifndef MAILMIGRATE_MIGRATION_ACCOUNTNAME_H
#define MAILMIGRATE_MIGRATION_ACCOUNTNAME_H

// True when `account` names a single folder directly below mail/: not null,
// not empty, not "." or "..", and free of '\', '/', ':' and control
// characters (bytes below 0x20 and 0x7F). Any other byte is allowed.
bool IsSingleFolderName(const char* account);

#endif  // MAILMIGRATE_MIGRATION_ACCOUNTNAME_H
