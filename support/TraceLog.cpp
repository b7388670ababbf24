/*
 * Turns printf-style calls into stamped lines appended to a file the log owns. An atomically
 * published pointer leads each caller to one heap object, which nothing here deletes once it is
 * stored. Write only packs its arguments for WriteV, which filters, stamps, formats and writes.
 */
#include "support/TraceLog.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/kernel.h"
#include "support/FormatString.h"

namespace {

// The single instance; null until the first successful Instance call.
std::atomic<CTraceLog*> g_instance{nullptr};

// Local broken-down time of `now`; all fields 0 when it cannot be converted.
std::tm LocalTime(std::time_t now) {
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &now) != 0) local = std::tm{};
#else
  if (localtime_r(&now, &local) == nullptr) local = std::tm{};
#endif
  return local;
}

}  // namespace

CTraceLog* CTraceLog::Instance() {
  CTraceLog* instance = g_instance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  CTraceLog* created = new (std::nothrow) CTraceLog();
  if (created == nullptr) return nullptr;
  // Two first calls at once keep the first instance stored.
  if (!g_instance.compare_exchange_strong(instance, created, std::memory_order_acq_rel)) {
    // The failed exchange has loaded the stored pointer into `instance`, so the losing caller
    // drops its own object and returns the winner's.
    delete created;
    return instance;
  }
  return created;
}

CTraceLog::CTraceLog() = default;

CTraceLog::~CTraceLog() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}

void CTraceLog::Write(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteV(level, format, arguments);
  va_end(arguments);
}

void CTraceLog::WriteV(int32_t level, const char* format, va_list arguments) {
  if (!m_enabled) return;
  if (level < m_minLevel) return;
  const std::tm local = LocalTime(std::time(nullptr));
  std::string message;
  FormatStringV(message, format, arguments);
  const DWORD threadId = m_withThreadId ? GetCurrentThreadId() : 0;
  std::string line;
  // tm_year counts from 1900 and tm_mon from 0, so the all-zero time of a failed conversion prints
  // as 1900-01-00 00:00:00.
  FormatString(line, "[%s]-[%04d-%02d-%02d %02d:%02d:%02d]-[%d]-[0x%08X]-[%s]\n", m_name,
               local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec, static_cast<int>(level), static_cast<unsigned int>(threadId),
               message.c_str());
  if (m_file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), m_file);
  std::fflush(m_file);
}

void CTraceLog::SetFileForTesting(FILE* file) {
  // Handing in the file already held must not close it, or m_file would dangle; null closes the
  // held one and leaves none.
  if (m_file != nullptr && m_file != file) std::fclose(m_file);
  m_file = file;
}

void CTraceLog::SetNameForTesting(const char* name) {
  // strncpy adds no terminator once the name fills all 31 bytes, hence the explicit one below.
  std::strncpy(m_name, name != nullptr ? name : "", sizeof m_name - 1);
  m_name[sizeof m_name - 1] = '\0';
}
