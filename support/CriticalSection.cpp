/*
 * Puts a pair of trace lines around the creation, entering, leaving and destruction of a critical
 * section kept on the heap. The lines go through Trace, which writes nothing when
 * CTraceLog::Instance gives no log. Enter, Leave and the destructor test m_section, which stays
 * null when the constructor could not allocate.
 */
#include "support/CriticalSection.h"

#include <cstdint>
#include <new>

#include "support/TraceLog.h"

namespace {

constexpr int32_t kTraceLevel = 10;

// One trace line with the object's address (its low 32 bits) for the "0x%X".
void Trace(const char* format, const CCriticalSection* section) {
  CTraceLog* log = CTraceLog::Instance();
  if (log == nullptr) return;
  log->Write(kTraceLevel, format,
             static_cast<unsigned int>(reinterpret_cast<uintptr_t>(section) & 0xFFFFFFFFu));
}

}  // namespace

CCriticalSection::CCriticalSection() {
  Trace("0x%X|CCriticalSection::CCriticalSection|enter", this);
  m_section = nullptr;
  CRITICAL_SECTION* section = new (std::nothrow) CRITICAL_SECTION;
  if (section != nullptr) {
    m_section = section;
    InitializeCriticalSection(m_section);
  }
  Trace("0x%X|CCriticalSection::CCriticalSection|leave", this);
}

CCriticalSection::~CCriticalSection() {
  Trace("0x%X|CCriticalSection::~CCriticalSection|enter", this);
  if (m_section != nullptr) {
    DeleteCriticalSection(m_section);
    delete m_section;
    m_section = nullptr;
  }
  Trace("0x%X|CCriticalSection::~CCriticalSection|leave", this);
}

void CCriticalSection::Enter() {
  Trace("0x%X|CCriticalSection::Enter|enter", this);
  // The line before this is written without waiting for the section, the one after it while the
  // section is held, so waiting threads can add "enter" lines in between.
  if (m_section != nullptr) EnterCriticalSection(m_section);
  Trace("0x%X|CCriticalSection::Enter|leave", this);
}

void CCriticalSection::Leave() {
  Trace("0x%X|CCriticalSection::Leave|enter", this);
  if (m_section != nullptr) LeaveCriticalSection(m_section);
  Trace("0x%X|CCriticalSection::Leave|leave", this);
}
