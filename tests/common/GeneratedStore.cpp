#include "tests/common/GeneratedStore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/jetwriter/Windows1252.h"

void WriteGeneratedStore(const std::filesystem::path& path, uint32_t count, uint64_t seed,
                         const std::string& password) {
  std::filesystem::create_directories(path.parent_path());
  jetwriter::LegacyStoreOptions options;
  options.messages = count;
  options.seed = seed;
  options.password = password;
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path.string(), options, &error)) << error;
  // Only the store itself belongs in an account folder.
  std::filesystem::remove(path.string() + ".expected.jsonl");
}

std::string ExpectedLegacySource(const std::string& utf8) {
  // Each character Windows-1252 lacks becomes one '?': no more of them than
  // the text has means every character has its byte.
  const std::string ansi = jetwriter::Utf8ToWindows1252(utf8);
  const auto marks = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '?');
  };
  return marks(ansi) == marks(utf8) ? ansi : utf8;
}
