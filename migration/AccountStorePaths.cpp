#include "migration/AccountStorePaths.h"

#include "platform/paths.h"

AccountStorePaths MakeAccountStorePaths(const std::string& moduleDirectory,
                                        const std::string& account) {
  const std::string mailFolder = moduleDirectory + "mail" + platform::kPathSeparator;
  const std::string accountFolder = mailFolder + account + platform::kPathSeparator;
  AccountStorePaths paths;
  paths.templateStore = mailFolder + "mail.004";
  paths.source = accountFolder + "mail.003";
  paths.target = accountFolder + "mail.004";
  paths.folder = accountFolder;
  return paths;
}
