/*
 * Writes tables through JetWriter and prepares what independent readers should then report about
 * them. WriteTable creates the file, ReadableRows turns the rows as written into the rows as read,
 * and ExpectedTableJson puts those into the JSON text that the node script compares against.
 * RunNodeScript starts such a script and hands back its verdict and output. ReaderMissing should
 * be asked first, so that a test can skip where the tools are absent. The functions share no
 * state; everything passes through arguments and files.
 */
#include "tests/jetwriter/ReadBack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/ChildProcess.h"
#include "tools/jetwriter/JsonText.h"

namespace jetwriter_test {

using jetwriter::ColumnType;
using jetwriter::Value;

namespace {

// Whether every one of `programs` is in PATH.
bool Installed(const std::vector<std::string>& programs) {
  for (const std::string& program : programs) {
    if (FindProgram(program).empty()) return false;
  }
  return true;
}

// Turns each group of three bytes into four characters and pads the last group with '='. The
// single byte "M" (0x4D) makes the group 0x4D0000, whose top two sixes of bits are 19 and 16,
// giving "TQ==".
std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t n = 0; n < bytes.size(); n += 3) {
    const size_t left = bytes.size() - n;
    // The cast to unsigned char comes first because a plain char may be signed: a byte from 0x80
    // up would then spread ones over the upper bits and push the index past the alphabet.
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[n])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[n + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[n + 2]);
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(left > 2 ? kAlphabet[group & 63] : '=');
  }
  return out;
}

const char* TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
      return "boolean";
    case ColumnType::kInt16:
      return "int16";
    case ColumnType::kInt32:
      return "int32";
    case ColumnType::kAutoNumber:
      return "autonumber";
    case ColumnType::kDouble:
      return "double";
    case ColumnType::kDateTime:
      return "datetime";
    case ColumnType::kText:
      return "text";
    case ColumnType::kMemo:
      return "memo";
    case ColumnType::kOle:
      return "ole";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new column type is not handled.
  return "?";
}

void AppendValue(const Value& value, std::string* json) {
  switch (value.kind) {
    case Value::Kind::kNull:
      *json += "null";
      return;
    case Value::Kind::kBoolean:
      *json += value.boolean ? "true" : "false";
      return;
    case Value::Kind::kInteger:
      *json += std::to_string(value.integer);
      return;
    case Value::Kind::kReal:
      jetwriter::AppendJsonNumber(value.real, json);
      return;
    case Value::Kind::kText:
      jetwriter::AppendJsonString(value.text, json);
      return;
    case Value::Kind::kBytes:
      // JSON strings hold text, not raw bytes, so binary values are compared in their Base64 form.
      jetwriter::AppendJsonString(Base64(value.text), json);
      return;
  }
}

}  // namespace

const char* ReaderName(Reader reader) {
  return reader == Reader::kMdbReader ? "mdb-reader" : "mdbtools";
}

std::string ReaderMissing(Reader reader) {
  if (reader == Reader::kMdbTools) {
    if (!Installed({"mdb-json", "mdb-ver", "mdb-tables"})) {
      return "mdbtools (mdb-json, mdb-ver, mdb-tables) is not installed";
    }
  } else if (!std::filesystem::exists(std::string(MAILMIGRATE_NODE_DIR) +
                                      "/node_modules/mdb-reader/package.json")) {
    return "mdb-reader is not installed (run npm ci in tests/node)";
  }
  // Needed for both readers, since the mdbtools check is also driven by a node script.
  const std::string node = FindProgram("node");
  // Being in PATH is not enough: node must also start and exit with 0.
  if (node.empty() || RunChild({node, "--version"}, 60).exit_code != 0)
    return "node is not installed";
  return "";
}

// Works on a copy and fills in what the file format supplies by itself. Autonumbers written as
// NULL, 5, NULL come out as 1, 5, 6.
std::vector<std::vector<Value>> ReadableRows(const jetwriter::TableSpec& table,
                                             const std::vector<std::vector<Value>>& written) {
  std::vector<std::vector<Value>> rows = written;
  int64_t last = 0;
  for (std::vector<Value>& row : rows) {
    // Bounded by both lengths, so a row shorter than the table keeps its length and gets no values
    // added.
    for (size_t n = 0; n < table.columns.size() && n < row.size(); ++n) {
      Value& value = row[n];
      const ColumnType type = table.columns[n].type;
      if (type == ColumnType::kBoolean && value.kind == Value::Kind::kNull)
        value = Value::Bool(false);
      if (type == ColumnType::kAutoNumber) {
        if (value.kind == Value::Kind::kNull) value = Value::Int(last + 1);
        // Keeps the highest number so far, not the latest: after 5 and then 3, the next NULL
        // becomes 6.
        if (value.integer > last) last = value.integer;
      }
    }
  }
  return rows;
}

std::string ExpectedTableJson(const jetwriter::TableSpec& table, const std::string& password,
                              const std::vector<std::vector<Value>>& rows) {
  std::string json = "{\"password\":";
  if (password.empty()) json += "null";
  else jetwriter::AppendJsonString(password, &json);
  // The table is expected to be the only one listed, so its name appears both in this list and as
  // the table to read.
  json += ",\"tables\":[";
  jetwriter::AppendJsonString(table.name, &json);
  json += "],\"table\":";
  jetwriter::AppendJsonString(table.name, &json);
  json += ",\"columns\":[";
  for (size_t n = 0; n < table.columns.size(); ++n) {
    json += n ? ",{\"name\":" : "{\"name\":";
    jetwriter::AppendJsonString(table.columns[n].name, &json);
    json += std::string(",\"type\":\"") + TypeName(table.columns[n].type) + "\"}";
  }
  json += "],\"rows\":[";
  for (size_t r = 0; r < rows.size(); ++r) {
    json += r ? ",\n[" : "\n[";
    for (size_t n = 0; n < rows[r].size(); ++n) {
      if (n) json += ",";
      AppendValue(rows[r][n], &json);
    }
    json += "]";
  }
  json += "]}\n";
  return json;
}

bool RunNodeScript(const std::string& script, const std::vector<std::string>& args,
                   std::string* output) {
  std::vector<std::string> argv = {FindProgram("node"),
                                   std::string(MAILMIGRATE_NODE_DIR) + "/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  // Standard error follows all of standard output, so the order in which the two were printed is
  // lost.
  const ChildResult run = RunChild(argv, 600);
  *output = run.out + run.err;
  if (!run.started) *output = "cannot run node";
  return run.exit_code == 0;
}

// The ASSERT macros need a void function and leave only this one. After a failure the caller keeps
// running unless it checks for that itself, and Finish has not been called if a row was refused.
void WriteTable(const std::string& file, const jetwriter::TableSpec& table,
                const jetwriter::WriterOptions& options,
                const std::vector<std::vector<Value>>& rows,
                const std::vector<jetwriter::RowPlacement>& placements) {
  std::string error;
  auto writer = jetwriter::JetWriter::Create(file, table, options, &error);
  ASSERT_TRUE(writer) << error;
  for (size_t n = 0; n < rows.size(); ++n) {
    // `placements` may be shorter than `rows`, or empty as by default; the remaining rows are
    // placed normally.
    const auto placement = n < placements.size() ? placements[n] : jetwriter::RowPlacement::kNormal;
    ASSERT_TRUE(writer->AppendRow(rows[n], &error, placement)) << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
}

bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return static_cast<bool>(out);
}

// Returns empty text when the file cannot be opened, without reporting an error; tests use this to
// see that nothing was written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace jetwriter_test
