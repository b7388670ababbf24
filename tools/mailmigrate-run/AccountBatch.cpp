#include "tools/mailmigrate-run/AccountBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/mailmigrate-run/HostPlatform.h"
#include "tools/mailmigrate-run/NewStoreRows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kProgressInterval(250);

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class SlotState { kWaiting, kRunning, kDone };

// One account of the batch. `baseline` is written before `state` becomes
// kRunning, `outcome` before it becomes kDone; `lastMark`, the last row mark
// read while it runs, belongs to the thread that reads the progress.
struct Slot {
  std::atomic<SlotState> state{SlotState::kWaiting};
  int64_t baseline = 0;
  AccountOutcome outcome;
  int64_t lastMark = 0;
};

class CBatch {
 public:
  CBatch(mailmigrate_convert_fn convert, const std::string& mailFolder,
         const std::vector<std::string>& accounts)
      : m_convert(convert),
        m_mailFolder(mailFolder),
        m_accounts(accounts),
        m_slots(new Slot[accounts.size()]) {}

  // Takes accounts until none is left.
  void Work() {
    for (;;) {
      const size_t index = m_next.fetch_add(1);
      if (index >= m_accounts.size()) return;
      Migrate(index);
    }
  }

  bool AllDone() const { return m_done.load() == m_accounts.size(); }

  // Waits until every account is done or `interval` has passed.
  void WaitForAll(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, interval, [this] { return AllDone(); });
  }

  // Called from one thread only, the one that shows the progress.
  BatchProgress Progress(Clock::time_point start) {
    BatchProgress progress;
    progress.accountsTotal = m_accounts.size();
    for (size_t i = 0; i < m_accounts.size(); ++i) {
      Slot& slot = m_slots[i];
      const SlotState state = slot.state.load(std::memory_order_acquire);
      if (state == SlotState::kDone) {
        ++progress.accountsDone;
        progress.messagesWritten += slot.outcome.written;
      } else if (state == SlotState::kRunning) {
        // A store caught in the middle of a write keeps its last reading.
        slot.lastMark = std::max(slot.lastMark, ReadNewStoreRowMark(NewStorePath(i)));
        if (slot.lastMark > slot.baseline)
          progress.messagesWritten += slot.lastMark - slot.baseline;
      }
    }
    progress.seconds = SecondsSince(start);
    return progress;
  }

  std::vector<AccountOutcome> Outcomes() const {
    std::vector<AccountOutcome> outcomes;
    for (size_t i = 0; i < m_accounts.size(); ++i) outcomes.push_back(m_slots[i].outcome);
    return outcomes;
  }

 private:
  std::string AccountFolder(size_t index) const {
    return m_mailFolder + host::kPathSeparator + m_accounts[index] + host::kPathSeparator;
  }
  std::string NewStorePath(size_t index) const { return AccountFolder(index) + "mail.004"; }

  void Migrate(size_t index) {
    Slot& slot = m_slots[index];
    slot.baseline = std::max<int64_t>(ReadNewStoreRowMark(NewStorePath(index)), 0);
    slot.state.store(SlotState::kRunning, std::memory_order_release);
    const Clock::time_point start = Clock::now();
    AccountOutcome& outcome = slot.outcome;
    outcome.account = m_accounts[index];
    outcome.written = m_convert(outcome.account.c_str());
    outcome.seconds = SecondsSince(start);
    outcome.legacyStoreGone = !host::IsFile(AccountFolder(index) + "mail.003");
    slot.state.store(SlotState::kDone, std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done.fetch_add(1);
    }
    m_changed.notify_all();
  }

  const mailmigrate_convert_fn m_convert;
  const std::string& m_mailFolder;
  const std::vector<std::string>& m_accounts;
  std::unique_ptr<Slot[]> m_slots;
  std::atomic<size_t> m_next{0};
  std::atomic<size_t> m_done{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

}  // namespace

std::vector<std::string> ListAccountsToMigrate(const std::string& mailFolder) {
  std::vector<std::string> accounts;
  for (const std::string& name : host::ListFolders(mailFolder)) {
    const std::string legacy =
        mailFolder + host::kPathSeparator + name + host::kPathSeparator + "mail.003";
    if (host::IsFile(legacy)) accounts.push_back(name);
  }
  return accounts;
}

std::vector<AccountOutcome> MigrateAccounts(mailmigrate_convert_fn convert,
                                            const std::string& mailFolder,
                                            const std::vector<std::string>& accounts, int jobs,
                                            const std::function<void(const BatchProgress&)>& show) {
  const Clock::time_point start = Clock::now();
  CBatch batch(convert, mailFolder, accounts);
  const size_t threads = std::min(static_cast<size_t>(std::max(jobs, 1)), accounts.size());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < threads; ++i) {
    try {
      workers.emplace_back([&batch] { batch.Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for; the ones started take every account
    }
  }
  if (workers.empty()) {
    batch.Work();
  } else {
    while (!batch.AllDone()) {
      batch.WaitForAll(kProgressInterval);
      if (show && !batch.AllDone()) show(batch.Progress(start));
    }
    for (std::thread& worker : workers) worker.join();
  }
  if (show) show(batch.Progress(start));
  return batch.Outcomes();
}
