#ifndef MAILMIGRATE_SUPPORT_HANDOFFTHREAD_H
#define MAILMIGRATE_SUPPORT_HANDOFFTHREAD_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// How many items, and how many of their bytes, a hand-off queue holds.
struct HandOffBounds {
  size_t maxItems;   // Put blocks once this many wait...
  size_t maxBytes;   // ...or once the next item would take the bytes past this
  size_t wakeItems;  // an idle thread is woken once this many wait...
  size_t wakeBytes;  // ...or this many bytes
};

// Hands items from a producer to a thread of its own, which gives each one to
// `handler`, in the order they were put. The first Put starts the thread;
// when none can be started, Put calls the handler itself.
//
// Items wait in a queue bounded by `bounds` (a single item of any size is
// always let in); Put blocks while it is full. The two sides hand items over
// in batches rather than one by one: an idle thread is woken once wakeItems
// items or wakeBytes bytes wait (or the producer waits for room, or Finish is
// called), and a producer waiting for room once the queue has drained to half
// its bounds, so that the faster side does not sleep and wake for every item.
// The thread takes the waiting items in batches too, of at most wakeItems
// items and, past the first, wakeBytes bytes: besides what waits, it holds at
// most one batch.
//
// A handled item goes back to the producer, which destroys it at its next Put
// or in Finish: what the producer allocated for an item is freed on the
// producer's thread, where an allocator frees it without taking a lock the
// producer's own allocations contend for. Between two Puts the thread
// handles at most what the queue held, so these items are never more than
// one queue's worth.
//
// A handler that returns false or throws ends the handing: the items put
// after it are dropped, and Put returns false from then on.
//
// One producer thread calls Put and Finish; the handler runs on the queue's
// thread only, between the first Put and the return of Finish.
template <typename Item>
class CHandOffThread {
 public:
  using Handler = std::function<bool(Item&)>;
  using Measure = std::function<size_t(const Item&)>;

  CHandOffThread(Handler handler, Measure bytesOf, HandOffBounds bounds)
      : m_handler(std::move(handler)), m_bytesOf(std::move(bytesOf)), m_bounds(bounds) {}
  // Finishes.
  ~CHandOffThread() { Finish(); }
  CHandOffThread(const CHandOffThread&) = delete;
  CHandOffThread& operator=(const CHandOffThread&) = delete;

  // Hands `item` over (it is moved from). False once the handling ended.
  bool Put(Item&& item) {
    if (!m_started) {
      m_started = true;
      try {
        m_thread = std::thread(&CHandOffThread::Run, this);
      } catch (const std::system_error&) {
        // No thread to be had: each item is handled here instead.
      }
    }
    if (!m_thread.joinable()) {
      if (m_ended) return false;
      Item handed = std::move(item);
      m_ended = !Handle(handed);
      return !m_ended;
    }
    const size_t bytes = m_bytesOf(item);
    bool wake = false;
    bool ended = false;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!HasRoomFor(bytes) && !m_ended) {
        m_producerWaits = true;
        m_producerBytes = bytes;
        if (m_threadIdle) m_hasWork.notify_one();
        m_hasRoom.wait(lock, [this, bytes] { return HasRoomFor(bytes) || m_ended; });
        m_producerWaits = false;
      }
      m_handled.swap(m_released);
      ended = m_ended;
      if (!ended) {
        Push(std::move(item), bytes);
        m_waitingBytes += bytes;
        wake = m_threadIdle && ThreadHasWork();
      }
    }
    if (wake) m_hasWork.notify_one();
    m_released.clear();
    return !ended;
  }

  // Returns when every item put has been handled (or dropped once the
  // handling ended) and the thread has ended. Later calls return at once.
  void Finish() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closing = true;
    }
    m_hasWork.notify_one();
    m_thread.join();
    m_handled.clear();
    m_released.clear();
  }

  // After Finish: true when the handler returned false or threw.
  bool Ended() const { return m_ended; }

 private:
  // False when the handler returned false or threw.
  bool Handle(Item& item) {
    try {
      return m_handler(item);
    } catch (...) {
      return false;
    }
  }

  void Run() {
    for (;;) {
      size_t first = 0;
      size_t taken = 0;
      bool wake = false;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        GiveBackBatch();
        if (m_count == 0) {
          m_threadIdle = true;
          m_hasWork.wait(lock, [this] { return ThreadHasWork(); });
          m_threadIdle = false;
          if (m_count == 0) return;  // closing, and nothing is left
        }
        first = m_first;
        taken = TakeBatch();
        wake = m_producerWaits && ProducerMayGoOn();
      }
      if (wake) m_hasRoom.notify_one();
      // The batch's slots are the thread's own until it gives them back.
      for (size_t n = 0; n < taken; ++n) {
        if (Handle(m_slots[(first + n) % m_slots.size()])) continue;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_ended = true;
          // The rest of the batch and every waiting item are dropped.
          m_batch += m_count;
          m_count = 0;
          m_waitingBytes = 0;
          GiveBackBatch();
        }
        m_hasRoom.notify_one();
        return;
      }
    }
  }

  // The items live in a ring of slots made at the first Push, so that no
  // hand-over allocates: from m_first on, the m_batch items the thread holds,
  // then the m_count waiting ones. Called with m_mutex held.
  //
  // The lists of handled items are given room for every slot, so that the
  // thread, which hands back at most the ring's items between two Puts, never
  // allocates (and so never fails) to hand them back. Made whole or not at all.
  void Push(Item&& item, size_t bytes) {
    if (m_slots.empty()) {
      const size_t count = std::max<size_t>(m_bounds.maxItems, 1) + BatchItems();
      std::vector<Item> slots(count);
      std::vector<size_t> slotBytes(count);
      std::vector<Item> handled;
      std::vector<Item> released;
      handled.reserve(count);
      released.reserve(count);
      m_slots.swap(slots);
      m_slotBytes.swap(slotBytes);
      m_handled.swap(handled);
      m_released.swap(released);
    }
    const size_t slot = (m_first + m_batch + m_count) % m_slots.size();
    m_slots[slot] = std::move(item);
    m_slotBytes[slot] = bytes;
    ++m_count;
  }
  size_t BatchItems() const {
    return std::max<size_t>(std::min(m_bounds.wakeItems, m_bounds.maxItems), 1);
  }
  // Moves waiting items into the thread's batch; returns how many.
  size_t TakeBatch() {
    size_t bytes = 0;
    while (m_count > 0 && m_batch < BatchItems() && (m_batch == 0 || bytes < m_bounds.wakeBytes)) {
      const size_t itemBytes = m_slotBytes[(m_first + m_batch) % m_slots.size()];
      bytes += itemBytes;
      m_waitingBytes -= itemBytes;
      ++m_batch;
      --m_count;
    }
    return m_batch;
  }
  // Hands the items of the thread's batch to the producer.
  void GiveBackBatch() {
    for (; m_batch > 0; --m_batch) {
      m_handled.push_back(std::move(m_slots[m_first]));
      m_first = (m_first + 1) % m_slots.size();
    }
  }

  // Called with m_mutex held.
  bool HasRoomFor(size_t bytes) const {
    if (m_count == 0) return true;
    return m_count < m_bounds.maxItems && m_waitingBytes <= m_bounds.maxBytes &&
           bytes <= m_bounds.maxBytes - m_waitingBytes;
  }
  bool ThreadHasWork() const {
    if (m_closing) return true;
    return m_count > 0 && (m_producerWaits || m_count >= m_bounds.wakeItems ||
                           m_waitingBytes >= m_bounds.wakeBytes);
  }
  bool ProducerMayGoOn() const {
    if (m_count == 0) return true;
    return m_count <= m_bounds.maxItems / 2 && m_waitingBytes <= m_bounds.maxBytes / 2 &&
           HasRoomFor(m_producerBytes);
  }

  Handler m_handler;
  Measure m_bytesOf;
  const HandOffBounds m_bounds;
  std::mutex m_mutex;
  std::condition_variable m_hasWork;  // the queue's thread waits on it
  std::condition_variable m_hasRoom;  // the producer waits on it
  std::vector<Item> m_slots;          // the ring: see Push
  std::vector<size_t> m_slotBytes;    // guarded by m_mutex: each slot's item's bytes
  size_t m_first = 0;                 // guarded by m_mutex: the slot of the oldest
  size_t m_batch = 0;                 // guarded by m_mutex: how many the thread holds
  size_t m_count = 0;                 // guarded by m_mutex: how many wait
  size_t m_waitingBytes = 0;          // guarded by m_mutex
  std::vector<Item> m_handled;        // guarded by m_mutex: handled, for the producer
  std::vector<Item> m_released;       // the producer's own: handled items it destroys
  bool m_closing = false;             // guarded by m_mutex
  bool m_ended = false;               // guarded by m_mutex while the thread runs
  bool m_threadIdle = false;          // guarded by m_mutex
  bool m_producerWaits = false;       // guarded by m_mutex
  size_t m_producerBytes = 0;         // guarded by m_mutex: the size of its item
  bool m_started = false;             // the producer's own
  std::thread m_thread;
};

#endif  // MAILMIGRATE_SUPPORT_HANDOFFTHREAD_H
