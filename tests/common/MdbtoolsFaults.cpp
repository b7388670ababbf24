/*
 * Supplies the fixed wording for each accepted mdbtools difference and the list of tables where a
 * different row order is accepted.
 */
#include "tests/common/MdbtoolsFaults.h"

const char* MdbtoolsFaultReason(MdbtoolsFault fault) {
  switch (fault) {
    case MdbtoolsFault::kEmptyTextAsNull:
      return "mdbtools prints an empty text as NULL";
    case MdbtoolsFault::kUnconvertibleDate:
      return "mdbtools prints dates before 1900 or in year 9999 as 1900-01-00";
    case MdbtoolsFault::kGuidText:
      return "mdbtools writes a GUID without its fourth hyphen";
    case MdbtoolsFault::kUnassignedAnsiByte:
      return "mdbtools prints '?' for the bytes Windows-1252 leaves unassigned";
    case MdbtoolsFault::kMovedRowsLast:
      return "mdbtools lists rows moved behind lookup rows last";
    case MdbtoolsFault::kBindSizeCut:
      return "mdbtools cuts long values at its bind size";
    // kNone leaves the switch and gets the empty text, so the result is never null.
    case MdbtoolsFault::kNone:
      break;
  }
  return "";
}

const std::set<std::string>& MdbtoolsMovedRowTables() {
  // Built on the first call and kept until exit, so the returned reference stays valid. Lookups
  // need the exact "file table" text, with one space between.
  static const std::set<std::string> kTables = {
      "jackcess/src/test/data/V2000/overflowTestV2000.mdb Table1",
      "jackcess/src/test/data/V2003/overflowTestV2003.mdb Table1",
  };
  return kTables;
}
