#ifndef MAILMIGRATE_PLATFORM_JET_USAGEMAP_H
#define MAILMIGRATE_PLATFORM_JET_USAGEMAP_H

// A usage map: the set of pages a table owns, stored as a row. Type 0 holds a
// bitmap inline (bit n = first page + n); type 1 lists bitmap pages (0x05)
// that each cover (page size - 4) * 8 consecutive pages.
#include <cstdint>
#include <vector>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/PageReader.h"

namespace jet {

// The pages the map at `map` lists, in ascending order. kDamaged when the map
// is malformed or lists a page beyond the end of the file.
Error ReadUsageMap(PageReader& pages, RowPointer map, std::vector<uint32_t>* listed);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_USAGEMAP_H
