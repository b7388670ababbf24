#include <gtest/gtest.h>

#include <string>

#include "migration/ModuleDirectory.h"
#include "platform/paths.h"

namespace {

HMODULE ThisModule() {
#if defined(_WIN32)
  return GetModuleHandleA(nullptr);
#else
  static const int anchor = 0;  // any address inside the module names it
  return const_cast<int*>(&anchor);
#endif
}

TEST(ModuleDirectory, IsTheModuleFileNameCutAfterItsLastSeparator) {
  char fullName[MAX_PATH];
  const DWORD length = GetModuleFileNameA(ThisModule(), fullName, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const std::string name(fullName, length);
  const std::string expected = name.substr(0, name.rfind(platform::kPathSeparator) + 1);
  ASSERT_FALSE(expected.empty());

  char directory[MAX_PATH];
  ASSERT_TRUE(GetModuleDirectory(directory, MAX_PATH, ThisModule()));
  EXPECT_EQ(std::string(directory), expected);

  // A name cut to fit a small buffer names some other folder: no directory.
  char small[MAX_PATH];
  const DWORD tooSmall = static_cast<DWORD>(expected.size());
  EXPECT_FALSE(GetModuleDirectory(small, tooSmall, ThisModule()));
}

}  // namespace
