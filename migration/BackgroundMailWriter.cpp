#include "migration/BackgroundMailWriter.h"

#include <utility>

CBackgroundMailWriter::CBackgroundMailWriter(CMailStore& target)
    : m_target(target),
      m_queue([this](MailRecord& record) { return Offer(record); }, RecordTextBytes,
              HandOffBounds{kMaxWaitingRecords, kMaxWaitingBytes, kWakeRecords, kWakeBytes}) {}

bool CBackgroundMailWriter::Offer(const MailRecord& record) {
  try {
    if (m_target.WriteMail(record)) {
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

bool CBackgroundMailWriter::Write(MailRecord&& record) {
  const bool handed = m_queue.Put(std::move(record));
  // Let go of the message at once, whatever became of it.
  record = MailRecord();
  return handed;
}
