#ifndef MAILMIGRATE_MIGRATION_ACCOUNTSTOREPATHS_H
#define MAILMIGRATE_MIGRATION_ACCOUNTSTOREPATHS_H

#include <string>

// The three files of one account's migration, below the module directory.
struct AccountStorePaths {
  std::string templateStore;  // <dir>mail<sep>mail.004: the empty new store
  std::string source;         // <dir>mail<sep><account><sep>mail.003
  std::string target;         // <dir>mail<sep><account><sep>mail.004
  std::string folder;         // <dir>mail<sep><account><sep>
};

// `moduleDirectory` ends in the path separator; `account` is inserted as it
// stands (check it with IsSingleFolderName first).
AccountStorePaths MakeAccountStorePaths(const std::string& moduleDirectory,
                                        const std::string& account);

#endif  // MAILMIGRATE_MIGRATION_ACCOUNTSTOREPATHS_H
