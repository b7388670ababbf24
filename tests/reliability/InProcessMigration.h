#ifndef MAILMIGRATE_TESTS_RELIABILITY_INPROCESSMIGRATION_H
#define MAILMIGRATE_TESTS_RELIABILITY_INPROCESSMIGRATION_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "migration/WriteGroup.h"

namespace reliability {

// Migrates `account` below `root` (a folder holding mail/) in this process, as one call of
// convert does: the migration driver with a fresh legacy store and a fresh SQLite store, and
// `root` as the module directory. The SQLite store commits its groups at `groups`.
int32_t MigrateInProcess(const std::filesystem::path& root, const std::string& account,
                         const write_group::Bounds& groups = write_group::Bounds());

}  // namespace reliability

#endif  // MAILMIGRATE_TESTS_RELIABILITY_INPROCESSMIGRATION_H
