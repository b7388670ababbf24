#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_COUNTERS_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_COUNTERS_H

// What the stand-in provider has done in this process, for tests that check
// how often the database was asked for the same work:
//   statement runs: each time a statement's text is executed, by
//     Connection.Execute, Recordset.Open, or the MoveFirst of a forward-only
//     cursor, which runs its statement again;
//   table scans: each run that reads a whole table: a SELECT of rows without
//     WHERE, and a WHERE on a column without an index in the file (the reader
//     knows of none, so every WHERE is a scan, as Jet's is without an index);
//     never SELECT COUNT(*), which reads the count the table's definition keeps.
// Thread-safe; kept for the process's life.
#include <cstdint>
#include <string>
#include <string_view>

namespace jetprovider {

// Zeroes every count.
void ResetRunCounts();
// How often a statement of exactly this text has run since the last reset.
uint64_t StatementRuns(std::u16string_view text);
// The largest number of runs of any one statement text since the last reset.
uint64_t MostRunsOfOneStatement();
// How many table scans the runs since the last reset made.
uint64_t TableScans();

// Counts one run of `text`, and a scan when `scansTable`.
void CountRun(std::u16string_view text, bool scansTable);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_COUNTERS_H
