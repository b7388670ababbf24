#ifndef MAILMIGRATE_TESTS_PACKAGE_ACCOUNTFOLDERS_H
#define MAILMIGRATE_TESTS_PACKAGE_ACCOUNTFOLDERS_H

// Mail folders for mailmigrate-run: small legacy stores whose messages carry
// UIDLs named after their account, and the UIDLs a new store holds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/jetwriter/LegacyStore.h"

namespace package_tests {

// Writes a legacy store of `count` generated messages at `path` (making its
// folder), their UIDLs "<prefix>-0" ... "<prefix>-<count-1>". Fails the
// running test when it cannot.
void WriteAccountStore(const std::filesystem::path& path, uint32_t count, const std::string& prefix,
                       const std::string& password = jetwriter::kLegacyStorePassword);

// The UIDLs "<prefix>-0" ... in the order UidlsOf returns them.
std::vector<std::string> ExpectedUidls(const std::string& prefix, uint32_t count);

// Every f_uidl of the new store at `path`, sorted, duplicates kept; empty
// when it cannot be read.
std::vector<std::string> UidlsOf(const std::filesystem::path& path);

}  // namespace package_tests

#endif  // MAILMIGRATE_TESTS_PACKAGE_ACCOUNTFOLDERS_H
