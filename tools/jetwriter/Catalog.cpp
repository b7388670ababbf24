#include "tools/jetwriter/Catalog.h"

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

namespace {

constexpr int64_t kRootId = 0x0F000000;
constexpr int64_t kTablesId = 0x0F000001;
constexpr int64_t kDatabasesId = 0x0F000002;
constexpr int64_t kRelationshipsId = 0x0F000003;
constexpr int64_t kSystemObjectFlag = INT64_C(-2147483648);  // 0x80000000 as a 32-bit integer
constexpr int64_t kTypeTable = 1;
constexpr int64_t kTypeContainer = 3;

std::vector<Value> Row(int64_t id, int64_t parent, const std::string& name, int64_t type,
                       int64_t flags, double date) {
  return {Value::Int(id),    Value::Int(parent), Value::Text(name), Value::Int(type),
          Value::Real(date), Value::Real(date),  Value::Int(flags), Value::Null(),
          Value::Null(),     Value::Null(),      Value::Null()};
}

}  // namespace

TableSpec CatalogTableSpec() {
  return TableSpec{"MSysObjects",
                   {{"Id", ColumnType::kInt32},
                    {"ParentId", ColumnType::kInt32},
                    {"Name", ColumnType::kText, 255},
                    {"Type", ColumnType::kInt16},
                    {"DateCreate", ColumnType::kDateTime},
                    {"DateUpdate", ColumnType::kDateTime},
                    {"Flags", ColumnType::kInt32},
                    {"Database", ColumnType::kMemo},
                    {"Connect", ColumnType::kMemo},
                    {"ForeignName", ColumnType::kText, 255},
                    {"LvProp", ColumnType::kOle}}};
}

std::vector<std::vector<Value>> CatalogRows(const std::string& table_name, uint32_t table_page,
                                            double creation_date) {
  const double d = creation_date;
  return {
      Row(kTablesId, kRootId, "Tables", kTypeContainer, kSystemObjectFlag, d),
      Row(kDatabasesId, kRootId, "Databases", kTypeContainer, kSystemObjectFlag, d),
      Row(kRelationshipsId, kRootId, "Relationships", kTypeContainer, kSystemObjectFlag, d),
      Row(kCatalogTdefPage, kTablesId, "MSysObjects", kTypeTable, kSystemObjectFlag, d),
      Row(table_page, kTablesId, table_name, kTypeTable, 0, d),
  };
}

}  // namespace jetwriter
