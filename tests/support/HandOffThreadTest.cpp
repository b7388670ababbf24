#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "support/HandOffThread.h"

namespace {

// What became of the items of one run: who handled them, in which order, and
// on which thread each was destroyed.
struct ItemLog {
  std::mutex mutex;
  std::vector<int> handled;
  std::vector<std::thread::id> destroyedOn;  // by item number
  std::vector<int> destroyedTimes;           // by item number
  std::atomic<int> alive{0};

  explicit ItemLog(int items) : destroyedOn(items), destroyedTimes(items, 0) {}
};

// An item that notes its destruction in the log; a moved-from one is no item.
class Item {
 public:
  Item() = default;
  Item(int number, ItemLog* log) : m_number(number), m_log(log) { ++m_log->alive; }
  Item(Item&& other) noexcept : m_number(other.m_number), m_log(other.m_log) {
    other.m_log = nullptr;
  }
  Item& operator=(Item&& other) noexcept {
    if (this != &other) {
      Drop();
      m_number = other.m_number;
      m_log = other.m_log;
      other.m_log = nullptr;
    }
    return *this;
  }
  ~Item() { Drop(); }

  int number() const { return m_number; }

 private:
  void Drop() {
    if (m_log == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(m_log->mutex);
      m_log->destroyedOn[static_cast<size_t>(m_number)] = std::this_thread::get_id();
      ++m_log->destroyedTimes[static_cast<size_t>(m_number)];
    }
    --m_log->alive;
    m_log = nullptr;
  }

  int m_number = -1;
  ItemLog* m_log = nullptr;
};

struct HandOffCase {
  const char* name;
  HandOffBounds bounds;
  int items;
  int failAt;  // the item whose handler returns false; -1 for none
};

void PrintTo(const HandOffCase& c, std::ostream* out) { *out << c.name; }

class HandOffThreadTest : public ::testing::TestWithParam<HandOffCase> {};

// Every item is handled once, in order, on the queue's thread (up to a failed
// one), and every item, handled or dropped, is destroyed once, on the
// producer's thread. Before each Put, the items not yet destroyed are at most
// those that may wait and the batch the thread may hold.
TEST_P(HandOffThreadTest, HandsEveryItemBackToTheProducer) {
  const HandOffCase& c = GetParam();
  ItemLog log(c.items);
  const std::thread::id producer = std::this_thread::get_id();
  std::atomic<bool> handledOnProducer{false};
  int mostAlive = 0;
  {
    CHandOffThread<Item> queue(
        [&](Item& item) {
          if (std::this_thread::get_id() == producer) handledOnProducer = true;
          std::lock_guard<std::mutex> lock(log.mutex);
          log.handled.push_back(item.number());
          return item.number() != c.failAt;
        },
        [](const Item&) { return size_t{1}; }, c.bounds);
    bool handing = true;
    for (int n = 0; n < c.items; ++n) {
      mostAlive = std::max(mostAlive, log.alive.load());
      const bool put = queue.Put(Item(n, &log));
      if (!put) handing = false;
      // Once the handling ended, it stays ended.
      if (!handing) {
        EXPECT_FALSE(put) << "item " << n;
      }
    }
    EXPECT_EQ(handing, c.failAt < 0);
    queue.Finish();
    EXPECT_EQ(queue.Ended(), c.failAt >= 0);
    EXPECT_EQ(log.alive.load(), 0) << "Finish destroys what is left";
  }
  EXPECT_FALSE(handledOnProducer.load());
  const int handled = c.failAt < 0 ? c.items : c.failAt + 1;
  ASSERT_EQ(log.handled.size(), static_cast<size_t>(handled));
  for (int n = 0; n < handled; ++n) EXPECT_EQ(log.handled[static_cast<size_t>(n)], n);
  for (int n = 0; n < c.items; ++n) {
    EXPECT_EQ(log.destroyedTimes[static_cast<size_t>(n)], 1) << "item " << n;
    EXPECT_EQ(log.destroyedOn[static_cast<size_t>(n)], producer) << "item " << n;
  }
  const size_t batch = std::max<size_t>(std::min(c.bounds.wakeItems, c.bounds.maxItems), 1);
  EXPECT_LE(mostAlive, static_cast<int>(c.bounds.maxItems + batch));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOffThreadTest,
    ::testing::Values(HandOffCase{"OneSlot", {1, 1000, 1, 1000}, 2000, -1},
                      HandOffCase{"BatchesOfEight", {16, 1000, 8, 1000}, 5000, -1},
                      HandOffCase{"WakeOnlyWhenFull", {64, 1000, 1000, 1000}, 5000, -1},
                      HandOffCase{"FirstHandlerFails", {16, 1000, 4, 1000}, 500, 0},
                      HandOffCase{"LaterHandlerFails", {16, 1000, 4, 1000}, 5000, 1234}),
    [](const ::testing::TestParamInfo<HandOffCase>& info) { return info.param.name; });

}  // namespace
