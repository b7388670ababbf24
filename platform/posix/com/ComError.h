#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_COMERROR_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_COMERROR_H

// Errors. A failing COM call is raised as a _com_error carrying its HRESULT.
// The error information object of the Windows type is not kept.
#include "platform/posix/com/Hresult.h"

class _com_error {
 public:
  explicit _com_error(HRESULT result, void* errorInfo = nullptr, bool addRef = false) noexcept
      : m_result(result) {
    (void)errorInfo;
    (void)addRef;
  }
  HRESULT Error() const noexcept { return m_result; }

 private:
  HRESULT m_result;
};

// Throws _com_error(result).
[[noreturn]] void _com_issue_error(HRESULT result);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_COMERROR_H
