#include "tests/platform/jetprovider/JetdumpOutput.h"

#include <map>

namespace provider_test {

namespace {

bool ReadStrings(const JsonValue& array, std::vector<std::string>* out) {
  if (array.kind != JsonValue::Kind::kArray) return false;
  for (const JsonValue& item : array.items) {
    if (item.kind != JsonValue::Kind::kString) return false;
    out->push_back(item.text);
  }
  return true;
}

}  // namespace

const DumpedTable* JetdumpRun::Find(const std::string& name) const {
  for (const DumpedTable& table : tables) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

JetdumpRun RunJetdump(const std::string& file, const std::string& password, int seconds) {
  JetdumpRun run;
  std::vector<std::string> argv = {JETDUMP_PATH, file};
  if (!password.empty()) {
    argv.push_back("--password");
    argv.push_back(password);
  }
  run.child = RunChild(argv, seconds);
  const std::vector<std::string> lines = SplitLines(run.child.out);
  for (size_t i = 0; i < lines.size() && run.problem.empty(); ++i) {
    JsonValue line;
    std::string error;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (!ParseJson(lines[i], &line, &error)) {
      run.problem = where + error;
    } else if (line.kind != JsonValue::Kind::kObject) {
      run.problem = where + "not an object";
    } else if (i == 0) {
      const JsonValue* names = line.Find("tables");
      if (names == nullptr || line.members.size() != 1 || !ReadStrings(*names, &run.table_names)) {
        run.problem = where + "not the list of tables";
      }
    } else {
      const JsonValue* table = line.Find("table");
      const JsonValue* columns = line.Find("columns");
      const JsonValue* row = line.Find("row");
      if (table == nullptr || table->kind != JsonValue::Kind::kString || line.members.size() != 2) {
        run.problem = where + "not a table line";
      } else if (columns != nullptr) {
        DumpedTable dumped;
        dumped.name = table->text;
        if (!ReadStrings(*columns, &dumped.columns)) run.problem = where + "bad columns";
        run.tables.push_back(std::move(dumped));
      } else if (row != nullptr && row->kind == JsonValue::Kind::kObject && !run.tables.empty() &&
                 run.tables.back().name == table->text) {
        if (row->members.size() != run.tables.back().columns.size()) {
          run.problem = where + "a row without one value per column";
        }
        run.tables.back().rows.push_back(*row);
      } else {
        run.problem = where + "a row outside its table";
      }
    }
  }
  return run;
}

std::string SamplePassword(const std::string& relative_path) {
  static const std::map<std::string, std::string> kPasswords = {
      {"mdb-reader/test/password/data/V2000_with-password.mdb", "password"},
      {"mdb-reader/test/password/data/V2003_with-password.mdb", "password"},
      {"ucanaccess/src/test/resources/testdbs/password.mdb", "ucanaccess"},
      {"JetToObjects/src/JetToObjects.Tests/password-database.mdb", "abcd1234"},
  };
  const auto found = kPasswords.find(relative_path);
  return found == kPasswords.end() ? std::string() : found->second;
}

}  // namespace provider_test
