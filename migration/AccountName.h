#ifndef MAILMIGRATE_MIGRATION_ACCOUNTNAME_H
#define MAILMIGRATE_MIGRATION_ACCOUNTNAME_H

// True when `account` names a single folder directly below mail/: not null,
// not empty, not "." or "..", free of '\', '/', ':' and control characters
// (bytes below 0x20 and 0x7F), and text of the ANSI code page that comes
// back byte for byte through MultiByteToWideChar and WideCharToMultiByte.
// The last refuses, in a double-byte code page, a name that ends in a lead
// byte, which would take the '\' after it as its second byte. Never throws.
bool IsSingleFolderName(const char* account);

#endif  // MAILMIGRATE_MIGRATION_ACCOUNTNAME_H
