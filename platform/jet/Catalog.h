#ifndef MAILMIGRATE_PLATFORM_JET_CATALOG_H
#define MAILMIGRATE_PLATFORM_JET_CATALOG_H

// The user tables a file's catalog (MSysObjects, defined on page 2) lists.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/FileContext.h"
#include "platform/jet/JetDatabase.h"

namespace jet {

struct CatalogEntry {
  std::u16string name;
  uint32_t definition_page = 0;
};

// User tables, in catalog order: rows with Type 1 and neither system flag
// (0x80000000, 0x00000002) set. kDamaged when the catalog cannot be read.
Error ReadCatalog(const std::shared_ptr<FileContext>& file, std::vector<CatalogEntry>* tables);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_CATALOG_H
