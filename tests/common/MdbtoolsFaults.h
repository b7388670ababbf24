#ifndef MAILMIGRATE_TESTS_COMMON_MDBTOOLSFAULTS_H
#define MAILMIGRATE_TESTS_COMMON_MDBTOOLSFAULTS_H

// The differences judged to be mdbtools' own faults: where one of our readers
// is compared with what mdb-export prints, these are accepted and nothing else.
#include <cstddef>
#include <set>
#include <string>

enum class MdbtoolsFault {
  kNone,
  // It cannot tell an empty text from NULL and prints both as NULL (nothing).
  kEmptyTextAsNull,
  // It prints a date it cannot convert (before 1899-12-31, and year 9999) as
  // day 0 of 1900: kMdbtoolsUnconvertibleDate.
  kUnconvertibleDate,
  // It writes a GUID without the hyphen after its fourth group; with
  // "-b hex", as the hex of that text form.
  kGuidText,
  // Its iconv has no character for the bytes Windows-1252 leaves unassigned
  // (0x81, 0x8D, 0x8F, 0x90, 0x9D) and prints '?'; Windows maps them to the C1
  // controls of the same value.
  kUnassignedAnsiByte,
  // It lists rows moved behind lookup rows after all others, where Jet reads
  // them in their place (the tables of MdbtoolsMovedRowTables()).
  kMovedRowsLast,
  // It cuts a long value at its bind size, kMdbtoolsBindSize bytes: a printed
  // value that long only needs to start ours.
  kBindSizeCut,
};

// One line saying what mdbtools does wrong.
const char* MdbtoolsFaultReason(MdbtoolsFault fault);

// The bind size mdb-export is built with.
constexpr size_t kMdbtoolsBindSize = 200000;

// The text mdb-export prints for a date it cannot convert (with the format
// "%Y-%m-%d %H:%M:%S"; it starts so whatever the format).
constexpr char kMdbtoolsUnconvertibleDate[] = "1900-01-00 00:00:00";

// "<sample file> <table>" of the sample tables whose rows mdbtools lists in
// another order (kMovedRowsLast).
const std::set<std::string>& MdbtoolsMovedRowTables();

#endif  // MAILMIGRATE_TESTS_COMMON_MDBTOOLSFAULTS_H
