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
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this, bytes] { return HasRoomFor(bytes) || m_failed; });
    if (m_failed) return false;
    m_waiting.push_back(std::move(record));
    m_waitingBytes += bytes;
  }
  record = MailRecord();
  m_changed.notify_all();
  return true;
}

void CBackgroundMailWriter::Run() {
  MailRecord record;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
      if (m_waiting.empty()) return;  // closing, and nothing is left
      record = std::move(m_waiting.front());
      m_waiting.pop_front();
      m_waitingBytes -= RecordTextBytes(record);
    }
    m_changed.notify_all();
    const bool offered = Offer(record);
    record = MailRecord();  // let go of the message before waiting for the next
    if (!offered) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_waiting.clear();
        m_waitingBytes = 0;
      }
      m_changed.notify_all();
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

void CBackgroundMailWriter::Finish() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closing = true;
  }
  m_changed.notify_all();
  m_thread.join();
}
