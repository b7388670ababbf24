#ifndef MAILMIGRATE_TESTS_RELIABILITY_INPROCESSMIGRATION_H
#define MAILMIGRATE_TESTS_RELIABILITY_INPROCESSMIGRATION_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace reliability {

// Migrates `account` below `root` (a folder holding mail/) in this process, as one call of
// convert does: the migration driver with a fresh legacy store and a fresh SQLite store, and
// `root` as the module directory.
int32_t MigrateInProcess(const std::filesystem::path& root, const std::string& account);

}  // namespace reliability

#endif  // MAILMIGRATE_TESTS_RELIABILITY_INPROCESSMIGRATION_H
