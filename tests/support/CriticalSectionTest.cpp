/*
 * Exercises a re-entrant lock: who may enter and when, how it behaves if its own allocation fails,
 * and which trace lines it writes. Blocking is observed from a second thread through an atomic
 * flag and a short sleep. The tests share process-wide state, namely the failure counter behind
 * the replaced nothrow `new` and the single trace log, so a test that changes either must leave it
 * as the later ones expect.
 */
#include "support/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "support/TraceLog.h"
#include "tests/support/CapturedStream.h"

namespace {

// While positive, the next nothrow allocations of this program fail.
std::atomic<int> g_failingNothrowAllocations{0};

}  // namespace

// Replaces the nothrow `new` of the whole program, not just of this test. Memory still comes from
// the ordinary `operator new`, whose exception becomes the null that nothrow callers check for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failingNothrowAllocations.load() > 0) {
    --g_failingNothrowAllocations;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Gives the other thread time to reach its Enter. A slow scheduler cannot make the checks after it
// fail, since the flag then simply stays false.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST(CriticalSection, ANewSectionIsFreeForAnyThread) {
  CCriticalSection section;
  std::thread other([&section] {
    section.Enter();
    section.Leave();
  });
  other.join();
  section.Enter();
  section.Leave();
}

TEST(CriticalSection, TheOwnerReentersAndOthersWaitForTheLastLeave) {
  CCriticalSection section;
  section.Enter();
  section.Enter();  // returns at once for the owner
  std::atomic<bool> entered{false};
  std::thread other([&] {
    section.Enter();
    entered = true;
    section.Leave();
  });
  Pause();
  EXPECT_FALSE(entered);
  section.Leave();
  Pause();
  EXPECT_FALSE(entered) << "one Leave of two released the section";
  section.Leave();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(CriticalSection, ExcludesOtherThreads) {
  CCriticalSection section;
  int64_t counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      section.Enter();
      // Read and write are split around a yield so that the threads would overlap without the
      // lock. Lost updates would then leave the counter below 2 x 20000.
      const int64_t seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
      section.Leave();
    }
  };
  std::thread first(work);
  std::thread second(work);
  first.join();
  second.join();
  EXPECT_EQ(counter, 40000);
}

TEST(CriticalSection, WithoutItsSectionDoesNothingHarmful) {
  ASSERT_NE(CTraceLog::Instance(), nullptr);  // not the allocation that fails
  g_failingNothrowAllocations = 1;
  {
    CCriticalSection section;
    // Zero shows that the constructor really met the failed allocation, so Enter and Leave below
    // run without it.
    EXPECT_EQ(g_failingNothrowAllocations.load(), 0);
    section.Enter();
    section.Leave();
  }
}

TEST(CriticalSection, TracesTheStartAndEndOfEachOperation) {
  CTraceLog* log = CTraceLog::Instance();
  ASSERT_NE(log, nullptr);
  CCapturedStream capture;
  FILE* file = capture.Open();
  ASSERT_NE(file, nullptr);
  log->SetFileForTesting(file);

  // As the library leaves the log: nothing is written.
  { CCriticalSection quiet; }
  EXPECT_EQ(capture.Size(), 0u);

  log->SetEnabledForTesting(true);
  log->SetMinLevelForTesting(10);
  unsigned int address = 0;
  {
    CCriticalSection section;
    // Taken while the section exists, and cut to the low 32 bits because the trace prints the
    // address with %X.
    address = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(&section) & 0xFFFFFFFFu);
    section.Enter();
    section.Leave();
  }
  // The log outlives this test, so it is silenced and loses the file before `capture` is
  // destroyed.
  log->SetEnabledForTesting(false);
  log->SetMinLevelForTesting(40);
  log->SetFileForTesting(nullptr);
  const std::string written = capture.Contents();

  std::string expected;
  for (const char* operation : {"CCriticalSection", "Enter", "Leave", "~CCriticalSection"}) {
    for (const char* mark : {"enter", "leave"}) {
      char message[96];
      std::snprintf(message, sizeof message, "]-[10]-[0x00000000]-[0x%X|CCriticalSection::%s|%s]\n",
                    address, operation, mark);
      expected += message;
    }
  }
  // Compare the lines without their name and time fields.
  std::string messages;
  for (size_t start = 0; start < written.size();) {
    const size_t end = written.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    // If the fields are absent, find gives npos, the largest size_t, and the next check fails as
    // well.
    const size_t fields = written.find("]-[10]-", start);
    ASSERT_LT(fields, end);
    messages += written.substr(fields, end + 1 - fields);
    start = end + 1;
  }
  EXPECT_EQ(messages, expected);
}

TEST(ThreadId, IsStablePerThreadAndDistinctBetweenThreads) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  // Starts equal to `mine`, so the test also fails if the thread never stores its id.
  DWORD theirs = mine;
  std::thread other([&theirs] { theirs = GetCurrentThreadId(); });
  other.join();
  EXPECT_NE(theirs, mine);
  EXPECT_NE(mine, 0u);
}

}  // namespace
