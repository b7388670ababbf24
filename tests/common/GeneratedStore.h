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

// A generated message source (UTF-8) as the legacy store's reader hands it on
// under Windows-1252 as the ANSI code page: its Windows-1252 bytes when that
// code page holds every character of it, else the UTF-8 text itself. (The
// C1 controls, which Windows-1252 maps to bytes but the generator never
// writes, count as characters it lacks.)
std::string ExpectedLegacySource(const std::string& utf8);

#endif  // MAILMIGRATE_TESTS_COMMON_GENERATEDSTORE_H
