/*
 * Raises a failed COM call's HRESULT as a thrown _com_error exception.
 */
#include "platform/posix/com/ComError.h"

void _com_issue_error(HRESULT result) { throw _com_error(result); }
