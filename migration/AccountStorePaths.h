#ifndef MAILMIGRATE_MIGRATION_ACCOUNTSTOREPATHS_H
#define MAILMIGRATE_MIGRATION_ACCOUNTSTOREPATHS_H

#include <string>

// The three files of one account's migration, below the module directory,
// in UTF-8 (see support/FileSystem.h).
struct AccountStorePaths {
  std::string templateStore;  // <dir>mail<sep>mail.004: the empty new store
  std::string source;         // <dir>mail<sep><account><sep>mail.003
  std::string target;         // <dir>mail<sep><account><sep>mail.004
  std::string folder;         // <dir>mail<sep><account><sep>
  std::string account;        // <account>: the account's folder name
};

// `moduleDirectory` is UTF-8 and ends in the path separator; `account` is in
// the ANSI code page (check it with IsSingleFolderName first) and is inserted
// as the characters it stands for, converted once to UTF-16 and from there to
// UTF-8. False, with `paths` untouched, when that conversion fails. Never
// throws.
bool MakeAccountStorePaths(const std::string& moduleDirectory, const char* account,
                           AccountStorePaths* paths);

#endif  // MAILMIGRATE_MIGRATION_ACCOUNTSTOREPATHS_H
