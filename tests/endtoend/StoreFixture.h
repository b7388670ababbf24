#ifndef MAILMIGRATE_TESTS_ENDTOEND_STOREFIXTURE_H
#define MAILMIGRATE_TESTS_ENDTOEND_STOREFIXTURE_H

// An installation folder for one test: the template at mail/mail.004 and account folders below
// mail/; the host program loads the built library through a link it places in the folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TempFolder.h"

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

// One row of the new store's t_emails, every column as the bytes SQLite holds and its storage
// class ("text", "integer", "blob", "null").
struct StoredRow {
  std::vector<std::string> values;
  std::vector<std::string> types;
};

// The new store's rows in id order (the order they were written); empty when it cannot be read.
std::vector<StoredRow> ReadNewStore(const std::filesystem::path& path);

// The columns of t_emails as the new store orders them.
extern const std::vector<std::string> kNewStoreColumns;

#endif  // MAILMIGRATE_TESTS_ENDTOEND_STOREFIXTURE_H
