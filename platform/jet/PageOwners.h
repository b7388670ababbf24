#ifndef MAILMIGRATE_PLATFORM_JET_PAGEOWNERS_H
#define MAILMIGRATE_PLATFORM_JET_PAGEOWNERS_H

// A second way to a table's pages, not through its used-pages map: one pass
// over every page of the file, keeping the data pages in use and their owner
// field. A page the global allocation map marks free is not in use (files
// keep stale copies of a table's pages there); see ReadFreePages.
#include <cstdint>
#include <vector>

#include "platform/jet/FileContext.h"
#include "platform/jet/JetDatabase.h"

namespace jet {

// The data pages in use of every table of the file, ascending by page: found
// on the first call, from then on the same answer. The pass reads the file in
// runs of about 1 MiB and decodes of an encoded page only its first bytes,
// unless they name a table. A file of 64 MiB or more is read in four parts at
// once, on threads of their own (its PageSource is read by all of them).
Error FindOwnedPages(FileContext& file, const std::vector<OwnedPage>** owned);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_PAGEOWNERS_H
