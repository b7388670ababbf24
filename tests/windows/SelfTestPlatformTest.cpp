// The self-test's Windows layer over the real kernel, in a folder whose name
// lies outside the ANSI code page (as a user's temporary folder may): its
// files are made, copied, read and removed through the wide calls, the Jet
// writer writes the legacy store there, and a library copy loaded from there
// reports that path and unloads so that the folder can go.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/TempFolder.h"
#include "tools/mailmigrate-run/HostPlatform.h"
#include "tools/mailmigrate-run/SelfTestPlatform.h"
#include "tools/mailmigrate-run/SelfTestStore.h"

namespace fs = std::filesystem;

namespace {

// Polish, Greek and Japanese: no ANSI code page holds them all.
constexpr char kForeignName[] = "Zażółć-Ωμέγα-日本";

class SelfTestPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.Path().u8string() + "\\" + kForeignName + "\\";
    ASSERT_TRUE(selftest::MakeFolder(m_folder));
  }
  fs::path Native(const std::string& utf8) const { return fs::u8path(utf8); }

  TempFolder m_temp;
  std::string m_folder;  // UTF-8, ending in the separator
};

TEST_F(SelfTestPlatform, FilesInAFolderOutsideTheAnsiCodePage) {
  ASSERT_TRUE(fs::is_directory(Native(m_folder)));
  const std::string original = m_folder + "original";
  WriteFile(Native(original), std::string("bytes\0and more", 14));
  std::string error;
  ASSERT_TRUE(selftest::CopyWholeFile(original, m_folder + "copy", error)) << error;
  std::string read;
  ASSERT_TRUE(selftest::ReadWholeFile(m_folder + "copy", read));
  EXPECT_EQ(read, std::string("bytes\0and more", 14));
  EXPECT_TRUE(selftest::FileExists(m_folder + "copy"));
  EXPECT_FALSE(selftest::FileExists(m_folder + "missing"));
  EXPECT_FALSE(selftest::CopyWholeFile(original, m_folder + "copy", error))
      << "it never overwrites";
  EXPECT_FALSE(error.empty());

  // A read-only file and a folder below it go with the rest.
  ASSERT_TRUE(selftest::MakeFolder(m_folder + "below"));
  WriteFile(Native(m_folder + "below\\read-only"), "x");
  fs::permissions(Native(m_folder + "below\\read-only"), fs::perms::owner_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(selftest::RemoveTree(m_folder));
  EXPECT_FALSE(fs::exists(Native(m_folder)));
}

TEST_F(SelfTestPlatform, TemporaryFoldersAreNewAndEmpty) {
  std::string error;
  const std::string first = selftest::MakeTemporaryFolder(error);
  const std::string second = selftest::MakeTemporaryFolder(error);
  ASSERT_FALSE(first.empty()) << error;
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::is_empty(Native(first)));
  EXPECT_TRUE(selftest::RemoveTree(first));
  EXPECT_TRUE(selftest::RemoveTree(second));
}

TEST_F(SelfTestPlatform, TheJetWriterWritesThere) {
  std::string sample;
  const std::string path = m_folder + "mail.003";
  std::string error;
  ASSERT_TRUE(selftest::WriteLegacyStore(path, selftest::LegacyShapes(&sample), "password", error))
      << error;
  std::string bytes;
  ASSERT_TRUE(selftest::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes.substr(4, 15), "Standard Jet DB");
}

TEST_F(SelfTestPlatform, ALibraryCopyLoadsFromThereAndUnloads) {
  const std::string copy = m_folder + "mailmigrate.dll";
  std::string error;
  ASSERT_TRUE(selftest::CopyWholeFile(fs::path(MM_LIBRARY_PATH).u8string(), copy, error)) << error;
  {
    host::CLoadedLibrary library;
    ASSERT_TRUE(library.Load(copy, error)) << error;
    EXPECT_NE(library.Convert(), nullptr);
    std::string reported;
    EXPECT_TRUE(library.ReportsPath(copy, reported)) << reported;
  }
  EXPECT_TRUE(selftest::RemoveTree(m_folder)) << "the copy is no longer loaded";

  host::CLoadedLibrary notALibrary;
  WriteFile(Native(m_temp.Path().u8string() + "\\other.dll"), "not a library");
  EXPECT_FALSE(notALibrary.Load(m_temp.Path().u8string() + "\\other.dll", error));
  EXPECT_NE(error.find("cannot load "), std::string::npos) << error;
}

// Wine has ADO and no Jet provider; the line about the provider says so.
TEST(SelfTestServices, TellWhatIsRegistered) {
  const selftest::ServiceFound ado = selftest::FindAdo();
  EXPECT_TRUE(ado.found) << ado.problem;
  const selftest::ServiceFound jet = selftest::FindJetProvider();
  if (jet.found) GTEST_SKIP() << "a Jet provider is registered here: " << jet.version;
  EXPECT_EQ(jet.problem.rfind("no Jet provider is registered: ", 0), 0u) << jet.problem;
}

}  // namespace
