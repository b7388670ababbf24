// The built DLL as a host uses it: loaded with LoadLibrary from a folder of
// its own, `convert` found by its undecorated name, and every path taken
// from the DLL's own location. Without a legacy store that opens, a call
// writes nothing, keeps mail.003 and leaves mail.004 made from the template.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "mailmigrate.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class ConvertLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = new TempFolder();
    fs::copy_file(MM_LIBRARY_PATH, s_root->Path() / "mailmigrate.dll");
    fs::create_directories(s_root->Path() / "mail");
    fs::copy_file(MM_TEMPLATE_PATH, s_root->Path() / "mail" / "mail.004");
    s_library = LoadLibraryA((s_root->Path() / "mailmigrate.dll").string().c_str());
    if (s_library != nullptr) {
      s_convert = reinterpret_cast<mailmigrate_convert_fn>(
          reinterpret_cast<void*>(GetProcAddress(s_library, "convert")));
    }
  }
  static void TearDownTestSuite() {
    if (s_library != nullptr) FreeLibrary(s_library);
    s_library = nullptr;
    s_convert = nullptr;
    delete s_root;
    s_root = nullptr;
  }
  void SetUp() override { ASSERT_NE(s_convert, nullptr) << "library or its convert not found"; }

  static fs::path Account(const std::string& name) { return s_root->Path() / "mail" / name; }
  static std::string Template() { return ReadFile(s_root->Path() / "mail" / "mail.004"); }

  static TempFolder* s_root;
  static HMODULE s_library;
  static mailmigrate_convert_fn s_convert;
};

TempFolder* ConvertLibraryTest::s_root = nullptr;
HMODULE ConvertLibraryTest::s_library = nullptr;
mailmigrate_convert_fn ConvertLibraryTest::s_convert = nullptr;

const char kNotADatabase[] = "this is not a Jet database";
const char kExistingStore[] = "an existing new store, kept as it is";

TEST_F(ConvertLibraryTest, WritesNothingWithoutALegacyStoreThatOpens) {
  struct Case {
    const char* account;
    const char* legacy;    // mail.003's bytes; null: no such file
    const char* newStore;  // mail.004's bytes beforehand; null: no such file
  };
  const Case cases[] = {
      {"unopenable", kNotADatabase, nullptr},
      {"nolegacy", nullptr, nullptr},
      {"both", kNotADatabase, kExistingStore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    const fs::path folder = Account(c.account);
    fs::create_directories(folder);
    if (c.legacy != nullptr) WriteFile(folder / "mail.003", c.legacy);
    if (c.newStore != nullptr) WriteFile(folder / "mail.004", c.newStore);

    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(s_convert(c.account), 0) << "call " << call;
      if (c.legacy != nullptr) {
        EXPECT_EQ(ReadFile(folder / "mail.003"), c.legacy);
      } else {
        EXPECT_FALSE(fs::exists(folder / "mail.003"));
      }
      EXPECT_EQ(ReadFile(folder / "mail.004"), c.newStore != nullptr ? c.newStore : Template());
    }
  }
}

// A copy of the DLL below a folder the ANSI code page (1252) cannot spell
// finds its paths all the same: an account named in the ANSI code page
// ("J\xFCrgen", a folder spelt in UTF-16) gets its new store from the
// template and an outcome record, and a legacy store that does not open is
// kept and named in the record.
TEST_F(ConvertLibraryTest, WorksBelowAFolderTheAnsiCodePageCannotSpell) {
  const fs::path folder = s_root->Path() / L"\u0141\u00F3d\u017A \u7528\u6237";
  fs::create_directories(folder / "mail");
  fs::copy_file(MM_LIBRARY_PATH, folder / "mailmigrate.dll");
  fs::copy_file(MM_TEMPLATE_PATH, folder / "mail" / "mail.004");
  const fs::path finished = folder / "mail" / L"J\u00FCrgen";
  const fs::path kept = folder / "mail" / L"Ren\u00E9e";
  fs::create_directories(finished);
  WriteFile(kept / "mail.003", kNotADatabase);

  HMODULE library = LoadLibraryW((folder / "mailmigrate.dll").wstring().c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  const auto convert = reinterpret_cast<mailmigrate_convert_fn>(
      reinterpret_cast<void*>(GetProcAddress(library, "convert")));
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(convert("J\xFCrgen"), 0);
  EXPECT_EQ(convert("Ren\xE9"
                    "e"),
            0);
  FreeLibrary(library);

  EXPECT_EQ(ReadFile(finished / "mail.004"), Template());
  const std::string record = ReadFile(finished / "mailmigrate.json");
  EXPECT_NE(record.find("\"account\":\"J\xC3\xBCrgen\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"legacy_store\":\"absent\""), std::string::npos) << record;
  EXPECT_EQ(ReadFile(kept / "mail.003"), kNotADatabase);
  EXPECT_EQ(ReadFile(kept / "mail.004"), Template());
  const std::string keptRecord = ReadFile(kept / "mailmigrate.json");
  EXPECT_NE(keptRecord.find("\"legacy_store\":\"kept\""), std::string::npos) << keptRecord;
}

TEST_F(ConvertLibraryTest, CreatesNoFolderForAnAccountThatHasNone) {
  EXPECT_EQ(s_convert("absent"), 0);
  EXPECT_FALSE(fs::exists(Account("absent")));
}

}  // namespace
