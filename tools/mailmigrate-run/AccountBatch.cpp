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
// kRunning, `result` before it becomes kDone; `lastMark`, the last row mark
// read while it runs, belongs to the thread that reads the progress.
struct Slot {
  std::atomic<SlotState> state{SlotState::kWaiting};
  int64_t baseline = 0;
  AccountResult result;
  int64_t lastMark = 0;
};

class CBatch {
 public:
  CBatch(const std::string& mailFolder, const std::vector<std::string>& accounts,
         const BatchCalls& calls)
      : m_mailFolder(mailFolder),
        m_accounts(accounts),
        m_calls(calls),
        m_slots(new Slot[accounts.size()]) {}

  // Takes accounts until none is left or a stop is requested.
  void Work() {
    for (;;) {
      if (m_calls.stopRequested && m_calls.stopRequested()) break;
      const size_t index = m_next.fetch_add(1);
      if (index >= m_accounts.size()) break;
      Migrate(index);
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_workersDone;
    }
    m_changed.notify_all();
  }

  // Waits until every worker has ended or `interval` has passed; true when
  // they all have.
  bool WaitForWorkers(size_t workers, std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, interval, [&] { return m_workersDone == workers; });
  }

  // Called from one thread only, the one that shows the progress.
  void ShowProgress(Clock::time_point start) {
    BatchProgress progress;
    progress.accountsTotal = m_accounts.size();
    for (size_t i = 0; i < m_accounts.size(); ++i) {
      Slot& slot = m_slots[i];
      const SlotState state = slot.state.load(std::memory_order_acquire);
      if (state == SlotState::kDone) {
        ++progress.accountsDone;
        progress.messagesWritten += slot.result.outcome.written;
      } else if (state == SlotState::kRunning) {
        // A store caught in the middle of a write keeps its last reading.
        slot.lastMark = std::max(slot.lastMark, ReadNewStoreRowMark(NewStorePath(i)));
        if (slot.lastMark > slot.baseline)
          progress.messagesWritten += slot.lastMark - slot.baseline;
      }
    }
    progress.seconds = SecondsSince(start);
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_calls.show(progress);
  }

  // After the workers ended: every result, those never started as NotRun.
  std::vector<AccountResult> Results() {
    std::vector<AccountResult> results;
    for (size_t i = 0; i < m_accounts.size(); ++i) {
      if (m_slots[i].state.load(std::memory_order_acquire) == SlotState::kWaiting) {
        m_slots[i].result = NotRun(m_accounts[i]);
        Report(m_slots[i].result);
      }
      results.push_back(m_slots[i].result);
    }
    return results;
  }

 private:
  std::string NewStorePath(size_t index) const {
    return m_mailFolder + host::kPathSeparator + m_accounts[index] + host::kPathSeparator +
           "mail.004";
  }

  void Report(const AccountResult& result) {
    if (!m_calls.report) return;
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_calls.report(result);
  }

  void Migrate(size_t index) {
    Slot& slot = m_slots[index];
    if (m_calls.show)
      slot.baseline = std::max<int64_t>(ReadNewStoreRowMark(NewStorePath(index)), 0);
    slot.state.store(SlotState::kRunning, std::memory_order_release);
    slot.result = m_calls.work(m_accounts[index]);
    slot.state.store(SlotState::kDone, std::memory_order_release);
    Report(slot.result);
  }

  const std::string& m_mailFolder;
  const std::vector<std::string>& m_accounts;
  const BatchCalls& m_calls;
  std::unique_ptr<Slot[]> m_slots;
  std::atomic<size_t> m_next{0};
  std::mutex m_mutex;  // guards m_workersDone
  size_t m_workersDone = 0;
  std::condition_variable m_changed;
  std::mutex m_reportMutex;  // one report or progress line at a time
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

std::vector<AccountResult> RunAccounts(const std::string& mailFolder,
                                       const std::vector<std::string>& accounts, int jobs,
                                       const BatchCalls& calls) {
  const Clock::time_point start = Clock::now();
  CBatch batch(mailFolder, accounts, calls);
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
    while (!batch.WaitForWorkers(workers.size(), kProgressInterval)) {
      if (calls.show) batch.ShowProgress(start);
    }
    for (std::thread& worker : workers) worker.join();
  }
  if (calls.show && !accounts.empty()) batch.ShowProgress(start);
  return batch.Results();
}
