// The library's boundary: the loader's entry point and the one exported function.
#include "mailmigrate.h"
#include "migration/MigrationDriver.h"
#include "migration/ModuleHandle.h"
#include "platform/kernel.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) StoreModuleHandle(module);
  return TRUE;
}

extern "C" int32_t MAILMIGRATE_CALL convert(const char* account) { return RunMigration(account); }
