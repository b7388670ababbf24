#include "platform/posix/com_posix.h"

void _com_issue_error(HRESULT result) { throw _com_error(result); }
