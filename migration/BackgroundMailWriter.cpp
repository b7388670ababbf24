#include "migration/BackgroundMailWriter.h"

#include <utility>

CBackgroundMailWriter::CBackgroundMailWriter(CMailStore& target)
    : m_target(target),
      m_queue([this](Pending& pending) { return Offer(pending); }, PendingBytes,
              HandOffBounds{kMaxWaitingRecords, kMaxWaitingBytes, kWakeRecords, kWakeBytes}) {}

bool CBackgroundMailWriter::Offer(const Pending& pending) {
  try {
    const bool stored = pending.digest
                            ? m_target.WriteMailWithDigest(pending.record, *pending.digest)
                            : m_target.WriteMail(pending.record);
    if (stored) {
      ++m_written;
    } else if (m_target.LastOutcome() == MailStoreOutcome::kAlreadyPresent) {
      ++m_alreadyPresent;
    } else {
      m_everyRecordArrived = false;
    }
    return true;
  } catch (...) {
    m_everyRecordArrived = false;
    return false;
  }
}

bool CBackgroundMailWriter::Put(Pending&& pending) {
  const bool handed = m_queue.Put(std::move(pending));
  // Let go of the message at once, whatever became of it.
  pending = Pending();
  return handed;
}

bool CBackgroundMailWriter::Write(MailRecord&& record) {
  const bool handed = Put(Pending{std::move(record), std::nullopt});
  record = MailRecord();
  return handed;
}

bool CBackgroundMailWriter::Write(MailRecord&& record, const MessageDigest& digest) {
  const bool handed = Put(Pending{std::move(record), digest});
  record = MailRecord();
  return handed;
}
