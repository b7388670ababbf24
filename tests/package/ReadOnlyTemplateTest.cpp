// A read-only template (as installers and unpacked archives leave it) gives
// each account a new store its owner can write; a new store that was there
// already keeps its permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tests/package/AccountFolders.h"

namespace fs = std::filesystem;
using package_tests::ExpectedUidls;
using package_tests::UidlsOf;
using package_tests::WriteAccountStore;

namespace {

constexpr uint32_t kMessages = 8;

mode_t PermissionsOf(const fs::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ReadOnlyTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Mail());
    fs::copy_file(MM_TEMPLATE_PATH, Template());
    ASSERT_EQ(chmod(Template().c_str(), 0444), 0);
    WriteAccountStore(Mail() / "acct" / "mail.003", kMessages, "acct");
  }

  fs::path Mail() const { return m_root.Path() / "mail"; }
  fs::path Template() const { return Mail() / "mail.004"; }

  TempFolder m_root;
};

TEST_F(ReadOnlyTemplateTest, AccountCopyIsWritableAndTheMigrationCompletes) {
  const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", m_root.Path().string(), "acct"});
  EXPECT_EQ(run.out.rfind("acct  " + std::to_string(kMessages) + " written  finished  ", 0), 0u)
      << run.out << run.err;
  EXPECT_EQ(PermissionsOf(Mail() / "acct" / "mail.004"), 0644u);
  EXPECT_EQ(PermissionsOf(Template()), 0444u);
  EXPECT_FALSE(fs::exists(Mail() / "acct" / "mail.003"));
  EXPECT_EQ(UidlsOf(Mail() / "acct" / "mail.004"), ExpectedUidls("acct", kMessages));
}

// The account's own read-only store is left as it is: nothing can be
// written, so nothing is, and the legacy store stays for a later run.
TEST_F(ReadOnlyTemplateTest, ReadOnlyStoreThatWasThereStaysReadOnly) {
  const fs::path store = Mail() / "acct" / "mail.004";
  fs::copy_file(MM_TEMPLATE_PATH, store);
  ASSERT_EQ(chmod(store.c_str(), 0444), 0);
  std::vector<std::string> command = {MM_HOST_PATH, "--root", m_root.Path().string(), "acct"};
  if (geteuid() == 0) {
    // Permissions do not bind the superuser: the run goes as an unprivileged user, with the
    // program and the library copied where that user can reach them (the build tree may lie
    // in a folder only its owner may enter).
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv when run as root";
    const fs::path program = m_root.Path() / "bin" / fs::path(MM_HOST_PATH).filename();
    const fs::path library = m_root.Path() / "lib" / fs::path(MM_LIBRARY_PATH).filename();
    fs::create_directories(program.parent_path());
    fs::create_directories(library.parent_path());
    fs::copy_file(MM_HOST_PATH, program);
    fs::copy_file(MM_LIBRARY_PATH, library);
    command.front() = program.string();
    command.insert(command.begin(),
                   {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    fs::permissions(m_root.Path(), fs::perms::all);  // for the library link in the root
    for (const fs::path& folder : {program.parent_path(), library.parent_path()}) {
      fs::permissions(folder, fs::perms::all);
    }
  }
  const ChildResult run =
      RunProgram(command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
  EXPECT_EQ(run.out.rfind("acct  0 written  kept  ", 0), 0u) << run.out << run.err;
  EXPECT_EQ(PermissionsOf(store), 0444u);
  EXPECT_TRUE(fs::exists(Mail() / "acct" / "mail.003"));
  EXPECT_EQ(UidlsOf(store), std::vector<std::string>());
}

}  // namespace
