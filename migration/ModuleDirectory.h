#ifndef MAILMIGRATE_MIGRATION_MODULEDIRECTORY_H
#define MAILMIGRATE_MIGRATION_MODULEDIRECTORY_H

#include <string>

#include "platform/kernel.h"

// The longest module file name taken, in UTF-16 units: the longest path the
// wide file services accept.
constexpr DWORD kMaxModuleNameUnits = 32768;

// The folder of the module's file in UTF-8, ending in the path separator
// ("C:\App\" for C:\App\x.dll), from its UTF-16 name (GetModuleFileNameW,
// asked again with more room while the name comes back cut, up to
// kMaxModuleNameUnits). False, with `directory` empty, when the name cannot be
// obtained whole, holds no separator or is not well-formed UTF-16 (an unpaired
// surrogate has no UTF-8 form, so no path below it could be opened): no
// directory can be trusted then. Never throws.
bool GetModuleDirectory(HMODULE module, std::string* directory);

#endif  // MAILMIGRATE_MIGRATION_MODULEDIRECTORY_H
