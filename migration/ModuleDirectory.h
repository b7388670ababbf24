#ifndef MAILMIGRATE_MIGRATION_MODULEDIRECTORY_H
#define MAILMIGRATE_MIGRATION_MODULEDIRECTORY_H

#include "platform/kernel.h"

// Fills `buffer` (room for `size` bytes) with the folder of the module's file,
// ending in the path separator ("C:\App\" for C:\App\x.dll). False, with the
// buffer's contents unspecified, when the file name cannot be obtained, does
// not fit the buffer, or holds no separator: no directory can be trusted then.
bool GetModuleDirectory(char* buffer, DWORD size, HMODULE module);

#endif  // MAILMIGRATE_MIGRATION_MODULEDIRECTORY_H
