#include "migration/BackgroundMailWriter.h"

#include <system_error>
#include <utility>

CBackgroundMailWriter::CBackgroundMailWriter(CMailStore& target) : m_target(target) {}

CBackgroundMailWriter::~CBackgroundMailWriter() { Finish(); }

bool CBackgroundMailWriter::Offer(const MailRecord& record) {
  try {
    if (m_target.WriteMail(record)) {
      ++m_written;
    } else if (m_target.LastOutcome() != MailStoreOutcome::kAlreadyPresent) {
      m_everyRecordArrived = false;
    }
    return true;
  } catch (...) {
    m_threw = true;
    m_everyRecordArrived = false;
    return false;
  }
}

bool CBackgroundMailWriter::Write(MailRecord&& record) {
  if (!m_started) {
    // Started with the first record: a migration with nothing to write
    // starts no thread.
    m_started = true;
    try {
      m_thread = std::thread(&CBackgroundMailWriter::Run, this);
    } catch (const std::system_error&) {
      // No thread to be had: each record is offered here instead.
    }
  }
  if (!m_thread.joinable()) {
    if (m_threw) return false;
    const MailRecord offered = std::move(record);
    record = MailRecord();
    return Offer(offered);
  }
  const size_t bytes = RecordTextBytes(record);
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!HasRoomFor(bytes) && !m_failed) {
      m_callerWaits = true;
      m_callerBytes = bytes;
      if (m_writerIdle) m_hasWork.notify_one();
      m_hasRoom.wait(lock, [this, bytes] { return HasRoomFor(bytes) || m_failed; });
      m_callerWaits = false;
    }
    if (m_failed) return false;
    m_waiting.push_back(std::move(record));
    m_waitingBytes += bytes;
    wake = m_writerIdle && WriterHasWork();
  }
  record = MailRecord();
  if (wake) m_hasWork.notify_one();
  return true;
}

void CBackgroundMailWriter::Run() {
  MailRecord record;
  for (;;) {
    bool wake = false;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_waiting.empty()) {
        m_writerIdle = true;
        m_hasWork.wait(lock, [this] { return WriterHasWork(); });
        m_writerIdle = false;
        if (m_waiting.empty()) return;  // closing, and nothing is left
      }
      record = std::move(m_waiting.front());
      m_waiting.pop_front();
      m_waitingBytes -= RecordTextBytes(record);
      wake = m_callerWaits && CallerMayGoOn();
    }
    if (wake) m_hasRoom.notify_one();
    const bool offered = Offer(record);
    record = MailRecord();  // let go of the message before waiting for the next
    if (!offered) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_waiting.clear();
        m_waitingBytes = 0;
      }
      m_hasRoom.notify_one();
      return;
    }
  }
}

bool CBackgroundMailWriter::HasRoomFor(size_t bytes) const {
  if (m_waiting.empty()) return true;
  // One record let in alone may hold more than the limit.
  return m_waiting.size() < kMaxWaitingRecords && m_waitingBytes <= kMaxWaitingBytes &&
         bytes <= kMaxWaitingBytes - m_waitingBytes;
}

bool CBackgroundMailWriter::WriterHasWork() const {
  if (m_closing) return true;
  return !m_waiting.empty() &&
         (m_callerWaits || m_waiting.size() >= kWakeRecords || m_waitingBytes >= kWakeBytes);
}

bool CBackgroundMailWriter::CallerMayGoOn() const {
  if (m_waiting.empty()) return true;
  return m_waiting.size() <= kMaxWaitingRecords / 2 && m_waitingBytes <= kMaxWaitingBytes / 2 &&
         HasRoomFor(m_callerBytes);
}

void CBackgroundMailWriter::Finish() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closing = true;
  }
  m_hasWork.notify_one();
  m_thread.join();
}
