// libFuzzer entry: the input is a whole file image, read through the entire
// reader API (open, tables, rows, every value).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/jet/JetDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reading bounds allocations by the file size; keep inputs small enough
  // that a long value claiming the whole file stays cheap.
  if (size > (size_t{8} << 20)) return 0;
  std::unique_ptr<jet::Database> database;
  jet::OpenOptions options;
  if (jet::Database::Open(jet::MemorySource(std::vector<uint8_t>(data, data + size)), options,
                          &database) != jet::Error::kOk) {
    return 0;
  }
  for (const std::u16string& name : database->TableNames()) {
    std::unique_ptr<jet::Table> table;
    if (database->OpenTable(name, &table) != jet::Error::kOk) continue;
    std::vector<jet::RowLocation> rows;
    table->ListRows(&rows);
    std::vector<jet::Value> values;
    for (const jet::RowLocation& row : rows) table->ReadRow(row, &values);
    if (!rows.empty()) {
      jet::Value value;
      for (size_t c = 0; c < table->columns().size(); ++c) table->ReadValue(rows[0], c, &value);
    }
  }
  return 0;
}
