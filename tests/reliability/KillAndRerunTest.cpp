// Killed mid-run: the host program (mailmigrate-run --root) migrates a generated legacy store
// (shaped as real ones: UIDL-less rows, UIDLs shared by several messages, repeated rows) and is
// killed with SIGKILL at a random moment of its run (fixed seed: at its start, while
// the new store grows, or at its end), in a fresh account each time, until the wanted number
// of runs were killed. After each kill the legacy store is still there unless every message had
// arrived, the new store holds only exact legacy messages, each once; a normal rerun then
// completes: its count is exactly what was missing, the new store holds every message once and
// passes PRAGMA integrity_check, and the legacy store is gone. The legacy file is a hard link to
// one original, which must be unchanged at the end (the migration never writes to it).
//
// CTest runs a short version. The full one (5,000 rows, 50 kills) is run by hand:
//   mm_reliability_kill_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_*'
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/Sha256.h"
#include "tests/common/GeneratedStore.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/StoredMessages.h"

extern char** environ;

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr uint64_t kMessageSeed = 5150;
constexpr uint64_t kKillSeed = 20261222;

std::string FileDigest(const fs::path& path) { return Sha256Hex(ReadFile(path)); }

enum class RunEnd { kKilled, kExited, kFailed };

// When a run is killed: once its new store has grown to `size` bytes (0: at once), and then
// after `delay`. Progress rather than time alone places a kill where it was meant to land,
// however fast the disk is at the moment.
struct KillMoment {
  uintmax_t size = 0;
  std::chrono::microseconds delay{0};
};

uintmax_t SizeOf(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// Runs the host program on `account` and kills it at `moment`, unless it ends before.
RunEnd RunAndKill(const Installation& installation, const std::string& account,
                  const KillMoment& moment) {
  std::vector<std::string> words = {MM_HOST_PATH, "--root", installation.Root().string(), account};
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, MM_HOST_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return RunEnd::kFailed;
  const fs::path newStore = installation.NewStore(account);
  int status = 0;
  pid_t ended = 0;
  while (moment.size > 0 && SizeOf(newStore) < moment.size &&
         (ended = waitpid(pid, &status, WNOHANG)) == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (ended == 0) {
    std::this_thread::sleep_for(moment.delay);
    kill(pid, SIGKILL);
    ended = waitpid(pid, &status, 0);
  }
  if (ended != pid) return RunEnd::kFailed;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return RunEnd::kKilled;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return RunEnd::kExited;
  return RunEnd::kFailed;
}

// The new store as a killed run left it, inspected through a copy so that the rerun still
// meets any unfinished write itself.
NewStoreState InspectCopy(const fs::path& newStore, const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  for (const char* suffix : {"", "-journal"}) {
    const fs::path file = newStore.string() + suffix;
    if (fs::exists(file)) fs::copy_file(file, scratch / ("mail.004" + std::string(suffix)));
  }
  NewStoreState state = InspectNewStore(scratch / "mail.004");
  fs::remove_all(scratch);
  return state;
}

// Where the kills landed.
struct KillTally {
  int killed = 0;
  int beforeAnyMessage = 0;  // the new store held no message yet
  int midWrites = 0;         // some messages were in
  int beforeDeletion = 0;    // every message was in, the legacy store not yet gone
  int afterDeletion = 0;     // the migration had finished; killed before it returned
  int leftJournal = 0;       // an unfinished write was left for the rerun to undo
  int endedFirst = 0;        // the run ended before its kill came
  int litter = 0;            // files other than the new store and its record left in the folder
  int lost = 0;              // messages missing after the rerun
};

void KillAndRerun(uint32_t rows, int kills) {
  Installation installation;
  const fs::path original = installation.Root() / "original.003";
  ASSERT_NO_FATAL_FAILURE(WriteGeneratedStore(original, rows, kMessageSeed));
  const std::string originalDigest = FileDigest(original);
  const ExpectedMessages expected = ExpectMessages(kMessageSeed, rows);

  // An uninterrupted run gives the size the new store grows to.
  fs::create_directories(installation.AccountFolder("whole"));
  fs::create_hard_link(original, installation.LegacyStore("whole"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(installation.Convert("whole"), static_cast<int64_t>(expected.size()));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(Discrepancies(InspectNewStore(installation.NewStore("whole")), expected, true), "");
  const uintmax_t emptySize = SizeOf(installation.Root() / "mail" / "mail.004");
  const uintmax_t fullSize = SizeOf(installation.NewStore("whole"));
  fs::remove_all(installation.AccountFolder("whole"));

  // A quarter of the kills come in the first milliseconds (start, template copy, opening the
  // stores, the listing), a quarter once the new store has reached its full size (the last
  // write, closing, removing the legacy store), the rest while it grows. A run can end before
  // its kill comes; such a trial is checked all the same and another is run in its place.
  std::mt19937_64 random(kKillSeed);
  std::uniform_int_distribution<int> phase(0, 3);
  std::uniform_int_distribution<int64_t> startDelay(0, 20000);
  std::uniform_int_distribution<int64_t> endDelay(0, 1000);
  std::uniform_int_distribution<uintmax_t> growth(emptySize + 1, fullSize);
  KillTally tally;
  for (int trial = 0; tally.killed < kills && trial < 3 * kills; ++trial) {
    const std::string account = "kill" + std::to_string(trial);
    KillMoment moment;
    switch (phase(random)) {
      case 0:
        moment.delay = std::chrono::microseconds(startDelay(random));
        break;
      case 1:
        moment.size = fullSize;
        moment.delay = std::chrono::microseconds(endDelay(random));
        break;
      default:
        moment.size = growth(random);
        break;
    }
    SCOPED_TRACE("kill " + std::to_string(trial) + " at " + std::to_string(moment.size) +
                 " bytes of " + std::to_string(fullSize) + " and " +
                 std::to_string(moment.delay.count()) + " us");
    const fs::path legacy = installation.LegacyStore(account);
    const fs::path newStore = installation.NewStore(account);
    fs::create_directories(legacy.parent_path());
    fs::create_hard_link(original, legacy);

    const RunEnd runEnd = RunAndKill(installation, account, moment);
    ASSERT_NE(runEnd, RunEnd::kFailed);
    const bool legacyKept = fs::exists(legacy);
    size_t present = 0;
    if (fs::exists(newStore)) {
      if (fs::exists(newStore.string() + "-journal")) ++tally.leftJournal;
      const NewStoreState after = InspectCopy(newStore, installation.Root() / "scratch");
      EXPECT_EQ(after.integrity, "ok");
      // Gone only once every message had arrived.
      EXPECT_EQ(Discrepancies(after, expected, !legacyKept), "");
      present = after.messages.size();
    } else {
      EXPECT_TRUE(legacyKept);
    }
    if (runEnd == RunEnd::kExited) {
      ++tally.endedFirst;
      EXPECT_FALSE(legacyKept);
    } else {
      ++tally.killed;
      if (!legacyKept) {
        ++tally.afterDeletion;
      } else if (present == 0) {
        ++tally.beforeAnyMessage;
      } else if (present < expected.size()) {
        ++tally.midWrites;
      } else {
        ++tally.beforeDeletion;
      }
    }

    const int64_t rewritten = installation.Convert(account);
    EXPECT_EQ(rewritten, legacyKept ? static_cast<int64_t>(expected.size() - present) : 0);
    const NewStoreState final = InspectNewStore(newStore);
    EXPECT_EQ(Discrepancies(final, expected, true), "");
    EXPECT_EQ(final.integrity, "ok");
    EXPECT_FALSE(fs::exists(legacy));
    std::set<std::string> arrived;
    for (const StoredMessage& stored : final.messages) {
      if (expected.count(stored.digest) != 0) arrived.insert(stored.digest);
    }
    tally.lost += static_cast<int>(expected.size() - arrived.size());
    for (const auto& entry : fs::directory_iterator(installation.AccountFolder(account))) {
      const std::string name = entry.path().filename().string();
      if (name != "mail.004" && name != "mailmigrate.json") ++tally.litter;
    }
    fs::remove_all(installation.AccountFolder(account));
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(tally.killed, kills);
  EXPECT_EQ(FileDigest(original), originalDigest) << "the legacy file was written to";
  std::printf(
      "%d kills survived of %d (%d before any message, %d mid-writes, %d before the legacy "
      "store went, %d after it went; %d left a journal to undo); %d runs ended before their "
      "kill; %d messages lost; %d files left beside the new store; uninterrupted run %.2f s\n",
      tally.killed, kills, tally.beforeAnyMessage, tally.midWrites, tally.beforeDeletion,
      tally.afterDeletion, tally.leftJournal, tally.endedFirst, tally.lost, tally.litter, seconds);
}

TEST(KillAndRerun, SurvivesKillsAtRandomMoments) { KillAndRerun(MM_KILL_MESSAGES, 8); }

TEST(KillAndRerun, DISABLED_SurvivesFiftyKillsOfAFiveThousandMessageRun) { KillAndRerun(5000, 50); }

}  // namespace
}  // namespace reliability
