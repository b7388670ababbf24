#ifndef MAILMIGRATE_TOOLS_JETDUMP_DATABASEDUMP_H
#define MAILMIGRATE_TOOLS_JETDUMP_DATABASEDUMP_H

// Reads a database through ADO alone, as Windows offers it and the stand-in
// does: an "ADODB.Connection" over the Jet provider, its TABLES schema rowset
// (OpenSchema) for the user tables (rows of TABLE_TYPE "TABLE"), and for each
// table a recordset of "SELECT * FROM [name]" read through its Fields (Name,
// Type, Value). It writes what it holds as JSON lines:
//
//   {"tables":["name",...]}                          the user tables
//   {"table":"name","columns":["column",...]}        before each table's rows
//   {"table":"name","row":{"column":value,...}}      one per row
//
// Values are typed as VariantJson.h describes; a value whose variant type is
// not the one its field's type has is written as {"vartype":n}. The caller
// has entered COM.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/com.h"

namespace jetdump {

struct DumpRequest {
  std::string path;      // the file, in the file system's bytes
  std::string password;  // UTF-8
  // The tables to dump, in this order; all of them when empty.
  std::vector<std::string> tables;  // UTF-8
};

struct DumpOutcome {
  HRESULT result = S_OK;
  std::string failure;  // what failed, for a message; empty on success
  size_t tables = 0;    // tables dumped
  size_t rows = 0;      // rows written
};

// Dumps `request`, handing each line (without its newline) to `line`.
// Stops at the first failure, which the outcome describes.
DumpOutcome DumpDatabase(const DumpRequest& request,
                         const std::function<void(const std::string&)>& line);

// A short description of a failing HRESULT of the provider, with its value.
std::string DescribeResult(HRESULT result);

}  // namespace jetdump

#endif  // MAILMIGRATE_TOOLS_JETDUMP_DATABASEDUMP_H
