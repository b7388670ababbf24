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

// The global allocation map: row 0 of page 1 in files Access wrote (page 1 a
// data page with owner 1). It has the usage-map layout, and a bit set marks a
// page free: in every sample file no page a table's map lists has its bit
// set, and every page outside those maps that carries a table's owner id
// (stale copies, e.g. 257 pages of nwind.mdb "Umsätze") has it set, as do
// pages past the file's end. `is_free` receives one flag per page of the file
// (pages the map does not reach are not free). kOk with no page free when
// page 1 is not such a page (files our own writer makes keep table maps
// there); kDamaged when it is and its map is malformed.
Error ReadFreePages(PageReader& pages, std::vector<bool>* is_free);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_USAGEMAP_H
