#ifndef MAILMIGRATE_TESTS_ENDTOEND_STOREFIXTURE_H
#define MAILMIGRATE_TESTS_ENDTOEND_STOREFIXTURE_H

// An installation folder for one test: the template at mail/mail.004 and account folders below
// mail/; the host program loads the built library through a link it places in the folder. The new
// store's rows are read with ReadNewStore (tools/jetwriter/ExpectedRows.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TempFolder.h"
#include "tools/jetwriter/ExpectedRows.h"

class Installation {
 public:
  Installation();

  const std::filesystem::path& Root() const { return m_folder.Path(); }
  std::filesystem::path AccountFolder(const std::string& account) const;
  std::filesystem::path LegacyStore(const std::string& account) const;
  std::filesystem::path NewStore(const std::string& account) const;

  // Runs the host program on `account`; the count its account line gave, or -1 when it could
  // not run or printed anything but that one line.
  int64_t Convert(const std::string& account) const;

 private:
  TempFolder m_folder;
};

#endif  // MAILMIGRATE_TESTS_ENDTOEND_STOREFIXTURE_H
