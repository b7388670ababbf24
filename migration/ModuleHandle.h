#ifndef MAILMIGRATE_MIGRATION_MODULEHANDLE_H
#define MAILMIGRATE_MIGRATION_MODULEHANDLE_H

#include "platform/kernel.h"

// The library's own module handle: one process-wide value, stored by DllMain
// when the library is attached and never changed afterwards. Null until then.
void StoreModuleHandle(HMODULE module);
HMODULE StoredModuleHandle();

#endif  // MAILMIGRATE_MIGRATION_MODULEHANDLE_H
