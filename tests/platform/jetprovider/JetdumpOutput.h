#ifndef MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_JETDUMPOUTPUT_H
#define MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_JETDUMPOUTPUT_H

// Runs jetdump on one file and reads back its JSON lines.
#include <string>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/platform/jetprovider/JsonValue.h"

namespace provider_test {

struct DumpedTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<JsonValue> rows;  // objects: column name -> value
};

struct JetdumpRun {
  ChildResult child;
  std::vector<std::string> table_names;  // from the {"tables":[...]} line
  std::vector<DumpedTable> tables;
  std::string problem;  // a line that is not one of jetdump's forms, and why

  const DumpedTable* Find(const std::string& name) const;
};

// Runs jetdump FILE [--password P]; every line of its output must be one of
// its three forms (else `problem` tells which is not).
JetdumpRun RunJetdump(const std::string& file, const std::string& password, int seconds = 60);

// The password a sample file is protected with, or empty.
std::string SamplePassword(const std::string& relative_path);

}  // namespace provider_test

#endif  // MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_JETDUMPOUTPUT_H
