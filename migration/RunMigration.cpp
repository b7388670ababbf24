#include "migration/AccountName.h"
#include "migration/JetMailStore.h"
#include "migration/MigrationDriver.h"
#include "migration/ModuleDirectory.h"
#include "migration/ModuleHandle.h"
#include "migration/SqliteMailStore.h"

int32_t RunAccountMigration(const char* account, const std::string& directory, MigrationMode mode,
                            AccountOutcome* outcome) {
  // Nothing is constructed for a name that could not be migrated anyway.
  if (!IsSingleFolderName(account)) return 0;
  try {
    // Destroyed in reverse order: the target first, then the source.
    CJetMailStore source;
    CSqliteMailStore target;
    return MigrateAccount(account, directory, source, target, outcome, mode);
  } catch (...) {
    return 0;
  }
}

int32_t RunMigration(const char* account) {
  if (!IsSingleFolderName(account)) return 0;
  const HMODULE module = StoredModuleHandle();
  if (module == nullptr) return 0;
  try {
    std::string moduleDirectory;
    if (!GetModuleDirectory(module, &moduleDirectory)) return 0;
    return RunAccountMigration(account, moduleDirectory, MigrationMode::kMigrate, nullptr);
  } catch (...) {
    return 0;
  }
}
