#include "tests/platform/jetprovider/FakeReader.h"

#include "platform/jetprovider/Names.h"

namespace provider_test {

namespace {

class FakeTable : public jet::Table {
 public:
  explicit FakeTable(std::shared_ptr<FakeTableData> data) : m_data(std::move(data)) {}
  const std::u16string& name() const override { return m_data->name; }
  const std::vector<jet::Column>& columns() const override { return m_data->columns; }

  jet::Error ListRows(std::vector<jet::RowLocation>* rows) override {
    ++m_data->list_calls;
    rows->clear();
    for (size_t i = 0; i < m_data->rows.size(); ++i) {
      rows->push_back(jet::RowLocation{1, static_cast<uint16_t>(i)});
    }
    return m_data->list_error;
  }

  jet::Error StoredRowCount(uint32_t* count) override {
    ++m_data->stored_count_calls;
    if (m_data->stored_count_error != jet::Error::kOk) return m_data->stored_count_error;
    *count = m_data->stored_row_count.value_or(static_cast<uint32_t>(m_data->rows.size()));
    return jet::Error::kOk;
  }

  jet::Error ReadRow(const jet::RowLocation& row, std::vector<jet::Value>* values) override {
    ++m_data->read_row_calls;
    if (row.row >= m_data->rows.size()) return jet::Error::kNoSuchRow;
    *values = m_data->rows[row.row];
    return jet::Error::kOk;
  }

  jet::Error ReadValue(const jet::RowLocation& row, size_t column, jet::Value* value) override {
    ++m_data->read_value_calls[column];
    if (row.row == m_data->read_value_fails_at_row) return jet::Error::kDamaged;
    if (row.row >= m_data->rows.size() || column >= m_data->columns.size()) {
      return jet::Error::kNoSuchRow;
    }
    *value = m_data->rows[row.row][column];
    return jet::Error::kOk;
  }

 private:
  std::shared_ptr<FakeTableData> m_data;
};

class FakeDatabase : public jet::Database {
 public:
  explicit FakeDatabase(std::shared_ptr<FakeDatabaseData> data) : m_data(std::move(data)) {}
  ~FakeDatabase() override { m_data->destroyed = true; }
  int jet_version() const override { return 4; }
  std::vector<std::u16string> TableNames() const override {
    std::vector<std::u16string> names;
    for (const auto& table : m_data->tables) names.push_back(table->name);
    return names;
  }
  jet::Error OpenTable(const std::u16string& name, std::unique_ptr<jet::Table>* out) override {
    ++m_data->open_table_calls;
    for (const auto& table : m_data->tables) {
      if (jetprovider::EqualNoCase(table->name, name)) {
        *out = std::make_unique<FakeTable>(table);
        return jet::Error::kOk;
      }
    }
    return jet::Error::kNoSuchTable;
  }

 private:
  std::shared_ptr<FakeDatabaseData> m_data;
};

}  // namespace

int FakeTableData::ReadValueCalls() const {
  int total = 0;
  for (const auto& entry : read_value_calls) total += entry.second;
  return total;
}

std::unique_ptr<jet::Database> MakeFakeDatabase(std::shared_ptr<FakeDatabaseData> data) {
  return std::make_unique<FakeDatabase>(std::move(data));
}

jet::Column MakeColumn(const std::u16string& name, jet::ColumnType type) {
  jet::Column column;
  column.name = name;
  column.type = static_cast<uint8_t>(type);
  return column;
}

jet::Value IntegerValue(jet::Value::Kind kind, int64_t value) {
  jet::Value result;
  result.kind = kind;
  result.integer = value;
  return result;
}

jet::Value TextValue(const std::u16string& text) {
  jet::Value result;
  result.kind = jet::Value::Kind::kText;
  result.text = text;
  return result;
}

}  // namespace provider_test
