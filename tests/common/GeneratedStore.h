#ifndef MAILMIGRATE_TESTS_COMMON_GENERATEDSTORE_H
#define MAILMIGRATE_TESTS_COMMON_GENERATEDSTORE_H

// Legacy stores of generated messages, written by the Jet writer.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/jetwriter/LegacyStore.h"

// Writes a legacy store of the first `count` messages of `seed` at `path`, making its folder,
// protected with `password` (empty: none). Fails the running test when it cannot.
void WriteGeneratedStore(const std::filesystem::path& path, uint32_t count, uint64_t seed,
                         const std::string& password = jetwriter::kLegacyStorePassword);

#endif  // MAILMIGRATE_TESTS_COMMON_GENERATEDSTORE_H
