// Failing disk under the legacy store and the template copy: the stand-ins' file calls
// (syscalls::Table) fail the Nth open, read, pread, write, fsync, rename (with renameat2) or
// unlink of a
// migration, once or from then on, for N = 1, 2, ... until a run passes untouched. The page
// reads of mail.003 are the preads; the template copy opens, reads, writes, syncs and renames;
// the legacy store's removal unlinks. After every failing run the count it returned equals the
// rows the new store gained, every stored row is its legacy message exactly and once, and the
// legacy file is gone only when every message arrived; a rerun without faults then completes
// the migration.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/posix/kernel/SystemCalls.h"
#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr uint64_t kSeed = 5475;
constexpr uint32_t kMessages = 6;

enum class Call { kOpen, kRead, kPread, kWrite, kFsync, kRename, kUnlink };

struct FaultCase {
  Call call;
  bool once;  // else every call of the kind from the Nth on fails
  const char* name;
};

// The armed fault: the Nth call of one kind, counted over every thread.
struct Armed {
  std::atomic<int> calls{0};
  std::atomic<int> failures{0};
  Call call = Call::kOpen;
  int nth = 0;
  bool once = true;
};
Armed g_armed;

// True when this call of `call` is to fail (errno set to EIO).
bool Fails(Call call) {
  if (call != g_armed.call) return false;
  const int n = ++g_armed.calls;
  if (n < g_armed.nth || (g_armed.once && n != g_armed.nth)) return false;
  ++g_armed.failures;
  errno = EIO;
  return true;
}

const syscalls::Table kFailing = {
    [](const char* path, int flags, mode_t mode) {
      return Fails(Call::kOpen) ? -1 : syscalls::SystemTable().open(path, flags, mode);
    },
    [](int fd, void* buffer, size_t count) -> ssize_t {
      return Fails(Call::kRead) ? -1 : syscalls::SystemTable().read(fd, buffer, count);
    },
    [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
      return Fails(Call::kPread) ? -1 : syscalls::SystemTable().pread(fd, buffer, count, offset);
    },
    [](int fd, const void* buffer, size_t count) -> ssize_t {
      return Fails(Call::kWrite) ? -1 : syscalls::SystemTable().write(fd, buffer, count);
    },
    [](int fd) { return Fails(Call::kFsync) ? -1 : syscalls::SystemTable().fsync(fd); },
    [](const char* from, const char* to) {
      return Fails(Call::kRename) ? -1 : syscalls::SystemTable().rename(from, to);
    },
    [](int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
      return Fails(Call::kRename)
                 ? -1
                 : syscalls::SystemTable().renameat2(fromFolder, from, toFolder, to, flags);
    },
    [](const char* path) {
      return Fails(Call::kUnlink) ? -1 : syscalls::SystemTable().unlink(path);
    },
};

class SystemCallFaults : public testing::TestWithParam<FaultCase> {
 protected:
  static void SetUpTestSuite() {
    s_folder = new TempFolder();
    s_original = s_folder->Path() / "original.003";
    WriteGeneratedStore(s_original, kMessages, kSeed);
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  // One run with the case's `nth` call failing, then a rerun without faults when the fault was
  // met. True when it was.
  bool FailingRunAndRerun(int nth) {
    const FaultCase& c = GetParam();
    SCOPED_TRACE(std::string("failing ") + c.name + " call " + std::to_string(nth));
    const ExpectedMessages expected = ExpectMessages(kSeed, kMessages);
    Installation installation;
    const fs::path legacy = installation.LegacyStore("acct");
    fs::create_directories(legacy.parent_path());
    fs::copy_file(s_original, legacy);

    g_armed.calls = 0;
    g_armed.failures = 0;
    g_armed.call = c.call;
    g_armed.nth = nth;
    g_armed.once = c.once;
    syscalls::Install(&kFailing);
    const int32_t written = MigrateInProcess(installation.Root(), "acct");
    syscalls::Install(nullptr);
    const bool faulted = g_armed.failures > 0;

    const bool legacyKept = fs::exists(legacy);
    if (fs::exists(installation.NewStore("acct"))) {
      const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
      EXPECT_EQ(after.integrity, "ok");
      EXPECT_EQ(static_cast<size_t>(written), after.messages.size()) << "dishonest count";
      EXPECT_EQ(Discrepancies(after, expected, false), "");
      if (!legacyKept) {
        EXPECT_EQ(Discrepancies(after, expected, true), "")
            << "the legacy store went before every message arrived";
      }
    } else {
      EXPECT_LE(written, 0) << "a count without a new store";
      EXPECT_TRUE(legacyKept);
    }
    if (!faulted) {
      EXPECT_FALSE(legacyKept);
      EXPECT_EQ(static_cast<size_t>(written), expected.size());
      return false;
    }

    MigrateInProcess(installation.Root(), "acct");
    const NewStoreState final = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(Discrepancies(final, expected, true), "");
    EXPECT_EQ(final.integrity, "ok");
    EXPECT_FALSE(fs::exists(legacy));
    return true;
  }

 private:
  static TempFolder* s_folder;
  static fs::path s_original;
};

TempFolder* SystemCallFaults::s_folder = nullptr;
fs::path SystemCallFaults::s_original;

TEST_P(SystemCallFaults, EveryFailureLeavesAnHonestCountAndLosesNothing) {
  int injected = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 100000) << "the migration never ran without meeting the fault";
    if (!FailingRunAndRerun(nth)) break;
    ++injected;
    if (HasFailure()) break;  // one readable failure, not thousands
  }
  // Every kind is a call the migration makes.
  EXPECT_GT(injected, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemCallFaults,
                         testing::Values(FaultCase{Call::kOpen, true, "OpenOnce"},
                                         FaultCase{Call::kOpen, false, "OpenFromThenOn"},
                                         FaultCase{Call::kRead, true, "ReadOnce"},
                                         FaultCase{Call::kRead, false, "ReadFromThenOn"},
                                         FaultCase{Call::kPread, true, "PreadOnce"},
                                         FaultCase{Call::kPread, false, "PreadFromThenOn"},
                                         FaultCase{Call::kWrite, true, "WriteOnce"},
                                         FaultCase{Call::kWrite, false, "WriteFromThenOn"},
                                         FaultCase{Call::kFsync, true, "FsyncOnce"},
                                         FaultCase{Call::kFsync, false, "FsyncFromThenOn"},
                                         FaultCase{Call::kRename, true, "RenameOnce"},
                                         FaultCase{Call::kRename, false, "RenameFromThenOn"},
                                         FaultCase{Call::kUnlink, true, "UnlinkOnce"},
                                         FaultCase{Call::kUnlink, false, "UnlinkFromThenOn"}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace reliability
