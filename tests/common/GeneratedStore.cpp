/*
 * Writes a generated store after making its folder, then deletes the `.expected.jsonl` file beside
 * it.
 */
#include "tests/common/GeneratedStore.h"

#include <gtest/gtest.h>

void WriteGeneratedStore(const std::filesystem::path& path, uint32_t count, uint64_t seed,
                         const std::string& password) {
  std::filesystem::create_directories(path.parent_path());
  jetwriter::LegacyStoreOptions options;
  options.messages = count;
  options.seed = seed;
  options.password = password;
  std::string error;
  // A failed ASSERT_TRUE returns from this function only; the caller carries on unless it checks
  // for the failure.
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path.string(), options, &error)) << error;
  // Only the store itself belongs in an account folder.
  std::filesystem::remove(path.string() + ".expected.jsonl");
}
