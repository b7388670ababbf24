#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "migration/ModuleDirectory.h"
#include "platform/paths.h"
#include "support/TextEncoding.h"

namespace {

HMODULE ThisModule() {
#if defined(_WIN32)
  return GetModuleHandleA(nullptr);
#else
  static const int anchor = 0;  // any address inside the module names it
  return const_cast<int*>(&anchor);
#endif
}

TEST(ModuleDirectory, IsTheModuleFileNameCutAfterItsLastSeparatorInUtf8) {
  WCHAR fullName[MAX_PATH];
  const DWORD length = GetModuleFileNameW(ThisModule(), fullName, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const WideString name(fullName, length);
  const WideString folder =
      name.substr(0, name.rfind(static_cast<WCHAR>(platform::kPathSeparator)) + 1);
  ASSERT_FALSE(folder.empty());
  std::string expected;
  ASSERT_TRUE(WideToUtf8Exactly(folder.data(), folder.size(), &expected));

  std::string directory = "left over";
  ASSERT_TRUE(GetModuleDirectory(ThisModule(), &directory));
  EXPECT_EQ(directory, expected);
}

TEST(ModuleDirectory, NoneForAnAddressOutsideEveryModule) {
#if defined(_WIN32)
  const HMODULE outside = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10));
#else
  const auto heap = std::make_unique<int>(0);
  const HMODULE outside = heap.get();
#endif
  std::string directory = "left over";
  EXPECT_FALSE(GetModuleDirectory(outside, &directory));
  EXPECT_TRUE(directory.empty());
}

}  // namespace
