#ifndef MAILMIGRATE_TESTS_JETWRITER_READBACK_H
#define MAILMIGRATE_TESTS_JETWRITER_READBACK_H

// Reading written files back through the independent readers (the node
// scripts in tests/node, over mdb-reader or mdbtools).
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/TempFolder.h"
#include "tools/jetwriter/JetWriter.h"

namespace jetwriter_test {

enum class Reader { kMdbReader, kMdbTools };
const char* ReaderName(Reader reader);
inline void PrintTo(Reader reader, std::ostream* out) { *out << ReaderName(reader); }

// Why `reader` cannot run here (node, node_modules or mdbtools missing), or
// empty when it can.
std::string ReaderMissing(Reader reader);

// The values readers give for rows written with `written` (in written
// order): NULL autonumbers numbered, NULL booleans false.
std::vector<std::vector<jetwriter::Value>> ReadableRows(
    const jetwriter::TableSpec& table, const std::vector<std::vector<jetwriter::Value>>& written);

// The expectation file check_table.mjs reads; `rows` in scan order, as
// ReadableRows gives them.
std::string ExpectedTableJson(const jetwriter::TableSpec& table, const std::string& password,
                              const std::vector<std::vector<jetwriter::Value>>& rows);

// Runs `node tests/node/<script> <args>`; true on exit status 0. `output`
// gets what it printed.
bool RunNodeScript(const std::string& script, const std::vector<std::string>& args,
                   std::string* output);

// Writes `table` with `rows` to `file` (failing the test on any refusal).
void WriteTable(const std::string& file, const jetwriter::TableSpec& table,
                const jetwriter::WriterOptions& options,
                const std::vector<std::vector<jetwriter::Value>>& rows,
                const std::vector<jetwriter::RowPlacement>& placements = {});

bool WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);

}  // namespace jetwriter_test

#endif  // MAILMIGRATE_TESTS_JETWRITER_READBACK_H
