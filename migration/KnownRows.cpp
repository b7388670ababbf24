/*
 * Adds and cuts rows at the last run, keeping m_size the sum of the run counts.
 */
#include "migration/KnownRows.h"

void CKnownRows::Append(int64_t id, uint32_t uidl) {
  if (!m_runs.empty()) {
    Run& last = m_runs.back();
    // Unsigned subtraction wraps, so without the last test uidl 0 would seem to follow UINT32_MAX.
    if (last.count < UINT32_MAX && IdOf(last, last.count) == id &&
        uidl - last.firstUidl == last.count && uidl >= last.firstUidl) {
      ++last.count;
      ++m_size;
      return;
    }
  }
  m_runs.push_back(Run{id, uidl, 1});
  ++m_size;
}

void CKnownRows::Truncate(size_t count) {
  while (!m_runs.empty() && m_size - m_runs.back().count >= count) {
    m_size -= m_runs.back().count;
    m_runs.pop_back();
  }
  if (m_size > count) {
    // Runs of 3 and 4 rows cut to 5 become 3 and 2.
    m_runs.back().count -= static_cast<uint32_t>(m_size - count);
    m_size = count;
  }
}

void CKnownRows::Clear() {
  m_runs.clear();
  m_size = 0;
}
