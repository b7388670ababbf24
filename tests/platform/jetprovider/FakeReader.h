#ifndef MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_FAKEREADER_H
#define MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_FAKEREADER_H

// A Jet reader stand-in holding tables in memory, counting what the provider
// asks of it, and failing where a test says.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/jet/JetDatabase.h"

namespace provider_test {

struct FakeTableData {
  std::u16string name;
  std::vector<jet::Column> columns;
  std::vector<std::vector<jet::Value>> rows;  // one value per column
  // Failures to inject.
  jet::Error list_error = jet::Error::kOk;
  size_t read_value_fails_at_row = SIZE_MAX;  // ReadValue of this row fails with kDamaged
  // What the definition stores as the row count (which the writer may have
  // left stale); the number of rows when absent.
  std::optional<uint32_t> stored_row_count;
  jet::Error stored_count_error = jet::Error::kOk;
  // What was asked.
  int list_calls = 0;
  int read_row_calls = 0;
  int stored_count_calls = 0;
  std::map<size_t, int> read_value_calls;  // by column
  int ReadValueCalls() const;
};

struct FakeDatabaseData {
  std::vector<std::shared_ptr<FakeTableData>> tables;
  int open_table_calls = 0;
  bool destroyed = false;
};

// A database over `data`; the tables' rows are located as page 1, row = index.
std::unique_ptr<jet::Database> MakeFakeDatabase(std::shared_ptr<FakeDatabaseData> data);

jet::Column MakeColumn(const std::u16string& name, jet::ColumnType type);
jet::Value IntegerValue(jet::Value::Kind kind, int64_t value);
jet::Value TextValue(const std::u16string& text);

}  // namespace provider_test

#endif  // MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_FAKEREADER_H
