#include "tests/reliability/InProcessMigration.h"

#include "migration/JetMailStore.h"
#include "migration/MigrationDriver.h"
#include "migration/SqliteMailStore.h"
#include "platform/paths.h"

namespace reliability {

int32_t MigrateInProcess(const std::filesystem::path& root, const std::string& account,
                         const write_group::Bounds& groups) {
  CJetMailStore source;
  CSqliteMailStore target(groups);
  return MigrateAccount(account.c_str(), root.string() + platform::kPathSeparator, source, target);
}

}  // namespace reliability
