#include "migration/AccountStorePaths.h"

#include <utility>

#include "platform/paths.h"
#include "support/TextEncoding.h"

bool MakeAccountStorePaths(const std::string& moduleDirectory, const char* account,
                           AccountStorePaths* paths) {
  try {
    WideString wide;
    std::string name;
    if (account == nullptr || !AnsiToWide(account, &wide) || wide.empty() ||
        !WideToUtf8Exactly(wide.data(), wide.size(), &name)) {
      return false;
    }
    const std::string mailFolder = moduleDirectory + "mail" + platform::kPathSeparator;
    const std::string accountFolder = mailFolder + name + platform::kPathSeparator;
    AccountStorePaths made;
    made.templateStore = mailFolder + "mail.004";
    made.source = accountFolder + "mail.003";
    made.target = accountFolder + "mail.004";
    made.folder = accountFolder;
    made.account = name;
    *paths = std::move(made);
    return true;
  } catch (...) {
    return false;
  }
}
