#ifndef MAILMIGRATE_SUPPORT_TRACELOG_H
#define MAILMIGRATE_SUPPORT_TRACELOG_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// The process-wide trace log. Its single instance is created by the first
// Instance call and lives until the process ends. It starts disabled, without
// a file, with an empty name, the threshold 40 and thread ids off, and nothing
// in the library changes that, so no line is ever written by the library.
//
// An enabled log writes one line for each call at or above the threshold:
//   [name]-[YYYY-MM-DD hh:mm:ss]-[level]-[0xTTTTTTTT]-[message]\n
// (local time; T the calling thread's id in upper-case hexadecimal, or zeros
// with thread ids off) in one fwrite followed by fflush. Without a file the
// line is formatted and dropped. Write errors are not reported. The log takes
// no lock.
class CTraceLog {
 public:
  // The instance, created on the first call; null when it cannot be created
  // (a later call tries again).
  static CTraceLog* Instance();

  virtual ~CTraceLog();  // closes the file, if any
  CTraceLog(const CTraceLog&) = delete;
  CTraceLog& operator=(const CTraceLog&) = delete;

  // `format` and its arguments as for printf. A disabled log, or a level below
  // the threshold, returns before reading the clock or formatting anything.
  void Write(int32_t level, const char* format, ...);
  void WriteV(int32_t level, const char* format, va_list arguments);

  // For tests only; the library never calls these. The log takes ownership of
  // `file` (closing the one it held); the name is cut to 31 bytes.
  void SetEnabledForTesting(bool enabled) { m_enabled = enabled; }
  void SetMinLevelForTesting(int32_t minLevel) { m_minLevel = minLevel; }
  void SetFileForTesting(FILE* file);
  void SetNameForTesting(const char* name);
  void SetWithThreadIdForTesting(bool withThreadId) { m_withThreadId = withThreadId; }

 private:
  CTraceLog();

  FILE* m_file = nullptr;
  char m_name[32] = {};
  bool m_enabled = false;
  int32_t m_minLevel = 40;
  bool m_withThreadId = false;
};

#endif  // MAILMIGRATE_SUPPORT_TRACELOG_H
