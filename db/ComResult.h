#ifndef MAILMIGRATE_DB_COMRESULT_H
#define MAILMIGRATE_DB_COMRESULT_H

#include "platform/com.h"

// Raises a failing HRESULT as a _com_error; success codes (S_FALSE too) pass.
inline void CheckResult(HRESULT result) {
  if (FAILED(result)) _com_issue_error(result);
}

#endif  // MAILMIGRATE_DB_COMRESULT_H
