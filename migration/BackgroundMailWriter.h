#ifndef MAILMIGRATE_MIGRATION_BACKGROUNDMAILWRITER_H
#define MAILMIGRATE_MIGRATION_BACKGROUNDMAILWRITER_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "migration/MailRecord.h"
#include "migration/MailStore.h"
#include "support/HandOffThread.h"

// Offers records to a store's WriteMail on a thread of its own, one at a time
// and in the order they were handed over, so that the caller can read the
// next messages while earlier ones are written. The first Write starts the
// thread. Records wait in a queue of at most kMaxWaitingRecords records and
// kMaxWaitingBytes bytes of text (a single record of any size is always let
// in); Write blocks while the queue is full. Records are handed over in
// batches (see CHandOffThread). When no thread can be started, Write writes
// on the caller's thread instead.
//
// Between construction and Finish the target is used by this writer alone:
// its WriteMail and LastOutcome are called on the writer's thread, and every
// call made before construction or after Finish happens before or after them.
//
// A record handed over with its digest goes to the target's
// WriteMailWithDigest, so that the digest is not taken twice; one without, to
// its WriteMail.
//
// A WriteMail that throws (out of memory) ends the writing: that record has
// not arrived, and the records handed over after it are not offered.
class CBackgroundMailWriter {
 public:
  static constexpr size_t kMaxWaitingRecords = 1024;
  static constexpr size_t kMaxWaitingBytes = 2u << 20;
  static constexpr size_t kWakeRecords = 32;
  static constexpr size_t kWakeBytes = 1u << 20;

  explicit CBackgroundMailWriter(CMailStore& target);
  CBackgroundMailWriter(const CBackgroundMailWriter&) = delete;
  CBackgroundMailWriter& operator=(const CBackgroundMailWriter&) = delete;

  // Hands `record` over to be written; it is left empty. False when a write
  // has thrown, and then the record is dropped.
  bool Write(MailRecord&& record);
  // The same with the record's digest (DigestOfRecord), taken already.
  bool Write(MailRecord&& record, const MessageDigest& digest);

  // Returns when every record handed over has been offered (or dropped after
  // a write threw) and the thread has ended. Later calls return at once.
  void Finish() { m_queue.Finish(); }

  // After Finish: how many records the target stored, how many it refused
  // as present already, and whether every record offered was one or the other.
  int32_t Written() const { return m_written; }
  int64_t AlreadyPresent() const { return m_alreadyPresent; }
  bool EveryRecordArrived() const { return m_everyRecordArrived; }
  // After Finish: true when a write threw (out of memory).
  bool WriteThrew() const { return m_queue.Ended(); }

 private:
  // A record on its way, with its digest when the caller took it.
  struct Pending {
    MailRecord record;
    std::optional<MessageDigest> digest;
  };
  static size_t PendingBytes(const Pending& pending) { return RecordTextBytes(pending.record); }

  // Offers one record; false when WriteMail threw.
  bool Offer(const Pending& pending);
  bool Put(Pending&& pending);

  CMailStore& m_target;
  // Touched by the writing thread only until Finish returned.
  int32_t m_written = 0;
  int64_t m_alreadyPresent = 0;
  bool m_everyRecordArrived = true;
  // Last: its thread ends before the members it uses go.
  CHandOffThread<Pending> m_queue;
};

#endif  // MAILMIGRATE_MIGRATION_BACKGROUNDMAILWRITER_H
