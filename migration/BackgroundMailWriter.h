#ifndef MAILMIGRATE_MIGRATION_BACKGROUNDMAILWRITER_H
#define MAILMIGRATE_MIGRATION_BACKGROUNDMAILWRITER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "migration/MailRecord.h"
#include "migration/MailStore.h"

// Offers records to a store's WriteMail on a thread of its own, one at a time
// and in the order they were handed over, so that the caller can read the
// next messages while earlier ones are written. The first Write starts the
// thread. Records wait in a queue of at most kMaxWaitingRecords records and
// kMaxWaitingBytes bytes of text (a single record of any size is always let
// in); Write blocks while the queue is full.
// When no thread can be started, Write writes on the caller's thread instead.
//
// The two threads hand records over in batches rather than one by one: an
// idle writing thread is woken once kWakeRecords records or kWakeBytes bytes
// wait (or the caller waits for room, or Finish is called), and a caller
// waiting for room once the queue has drained to half its bounds. So the
// faster side does not sleep and wake for every record.
//
// Between construction and Finish the target is used by this writer alone:
// its WriteMail and LastOutcome are called on the writer's thread, and every
// call made before construction or after Finish happens before or after them.
//
// A WriteMail that throws (out of memory) ends the writing: that record has
// not arrived, and the records handed over after it are not offered.
class CBackgroundMailWriter {
 public:
  static constexpr size_t kMaxWaitingRecords = 1024;
  static constexpr size_t kMaxWaitingBytes = 4u << 20;
  static constexpr size_t kWakeRecords = 32;
  static constexpr size_t kWakeBytes = 1u << 20;
  static_assert(kWakeRecords <= kMaxWaitingRecords / 2 && kWakeBytes <= kMaxWaitingBytes / 2,
                "the writer is woken before the queue is full");

  explicit CBackgroundMailWriter(CMailStore& target);
  // Finishes.
  ~CBackgroundMailWriter();
  CBackgroundMailWriter(const CBackgroundMailWriter&) = delete;
  CBackgroundMailWriter& operator=(const CBackgroundMailWriter&) = delete;

  // Hands `record` over to be written; it is left empty. False when a write
  // has thrown, and then the record is dropped.
  bool Write(MailRecord&& record);

  // Returns when every record handed over has been offered (or dropped after
  // a write threw) and the thread has ended. Later calls return at once.
  void Finish();

  // After Finish: how many records the target stored, and whether every
  // record offered was stored or refused as present already.
  int32_t Written() const { return m_written; }
  bool EveryRecordArrived() const { return m_everyRecordArrived; }

 private:
  void Run();
  // Offers one record; false when WriteMail threw.
  bool Offer(const MailRecord& record);
  // Called with m_mutex held.
  bool HasRoomFor(size_t bytes) const;
  bool WriterHasWork() const;
  bool CallerMayGoOn() const;

  CMailStore& m_target;
  std::mutex m_mutex;
  std::condition_variable m_hasWork;  // the writing thread waits on it
  std::condition_variable m_hasRoom;  // a caller of Write waits on it
  std::deque<MailRecord> m_waiting;   // guarded by m_mutex
  size_t m_waitingBytes = 0;          // guarded by m_mutex: the text they hold
  bool m_closing = false;             // guarded by m_mutex
  bool m_failed = false;              // guarded by m_mutex: a write threw
  bool m_writerIdle = false;          // guarded by m_mutex: the thread waits for work
  bool m_callerWaits = false;         // guarded by m_mutex: Write waits for room
  size_t m_callerBytes = 0;           // guarded by m_mutex: for a record of this size
  bool m_started = false;             // Write has tried to start the thread
  std::thread m_thread;
  // Touched by the writing thread only until it has been joined.
  int32_t m_written = 0;
  bool m_everyRecordArrived = true;
  bool m_threw = false;
};

#endif  // MAILMIGRATE_MIGRATION_BACKGROUNDMAILWRITER_H
