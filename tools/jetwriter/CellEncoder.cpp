#include "tools/jetwriter/CellEncoder.h"

#include <cstring>
#include <limits>

#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/JetText.h"

namespace jetwriter {

namespace {

std::string Fixed(uint64_t bits, size_t length) {
  std::string out(length, '\0');
  for (size_t n = 0; n < length; ++n) out[n] = static_cast<char>(bits >> (8 * n));
  return out;
}

std::string DoubleBytes(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return Fixed(bits, 8);
}

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::kNull:
      return "NULL";
    case Value::Kind::kBoolean:
      return "a boolean";
    case Value::Kind::kInteger:
      return "an integer";
    case Value::Kind::kReal:
      return "a real number";
    case Value::Kind::kText:
      return "a text";
    case Value::Kind::kBytes:
      return "bytes";
  }
  return "?";
}

const char* TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
      return "boolean";
    case ColumnType::kInt16:
      return "16-bit integer";
    case ColumnType::kInt32:
      return "32-bit integer";
    case ColumnType::kAutoNumber:
      return "autonumber";
    case ColumnType::kDouble:
      return "double";
    case ColumnType::kDateTime:
      return "date/time";
    case ColumnType::kText:
      return "text";
    case ColumnType::kMemo:
      return "memo";
    case ColumnType::kOle:
      return "OLE";
  }
  return "?";
}

// Fills `cell` from `value`; a refusal leaves its reason in `why`.
bool Encode(const ColumnLayout& column, const Value& value, TextCompression compression,
            int64_t next_autonumber, Cell* cell, int64_t* autonumber, std::string* why) {
  if (value.kind == Value::Kind::kNull) {
    if (column.type != ColumnType::kAutoNumber) return true;
    if (next_autonumber > std::numeric_limits<int32_t>::max()) {
      *why = "no autonumber is left";
      return false;
    }
    *autonumber = next_autonumber;
    cell->present = true;
    cell->bytes = Fixed(static_cast<uint64_t>(next_autonumber), 4);
    return true;
  }
  auto wrong_kind = [&] {
    *why = std::string(KindName(value.kind)) + " does not go in a " + TypeName(column.type) +
           " column";
    return false;
  };
  switch (column.type) {
    case ColumnType::kBoolean:
      if (value.kind != Value::Kind::kBoolean) return wrong_kind();
      cell->present = value.boolean;
      return true;
    case ColumnType::kInt16:
    case ColumnType::kInt32:
    case ColumnType::kAutoNumber: {
      if (value.kind != Value::Kind::kInteger) return wrong_kind();
      const bool small = column.type == ColumnType::kInt16;
      const int64_t lo = small ? -32768 : std::numeric_limits<int32_t>::min();
      const int64_t hi = small ? 32767 : std::numeric_limits<int32_t>::max();
      if (value.integer < lo || value.integer > hi) {
        *why = std::to_string(value.integer) + " is out of the range of a " +
               TypeName(column.type) + " column";
        return false;
      }
      if (column.type == ColumnType::kAutoNumber) *autonumber = value.integer;
      cell->present = true;
      cell->bytes = Fixed(static_cast<uint64_t>(value.integer), small ? 2 : 4);
      return true;
    }
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
      if (value.kind == Value::Kind::kReal) {
        cell->bytes = DoubleBytes(value.real);
      } else if (value.kind == Value::Kind::kInteger) {
        cell->bytes = DoubleBytes(static_cast<double>(value.integer));
      } else {
        return wrong_kind();
      }
      cell->present = true;
      return true;
    case ColumnType::kText:
    case ColumnType::kMemo: {
      if (value.kind != Value::Kind::kText) return wrong_kind();
      std::u16string text;
      if (!Wtf8ToUtf16(value.text, &text)) {
        *why = "the text is not valid UTF-8 or WTF-8";
        return false;
      }
      const size_t limit =
          column.type == ColumnType::kText ? column.length / 2 : kMaxLongValueBytes / 2;
      if (text.size() > limit) {
        *why = "a text of " + std::to_string(text.size()) + " characters is longer than the " +
               std::to_string(limit) + " the column holds";
        return false;
      }
      if (!EncodeJetText(text, compression, &cell->bytes)) {
        *why =
            "a text that starts with U+FEFF and holds a character with a zero low byte cannot be "
            "stored";
        return false;
      }
      cell->present = true;
      return true;
    }
    case ColumnType::kOle:
      if (value.kind != Value::Kind::kBytes) return wrong_kind();
      if (value.text.size() > kMaxLongValueBytes) {
        *why = "a value of " + std::to_string(value.text.size()) + " bytes is longer than the " +
               std::to_string(kMaxLongValueBytes) + " a long value holds";
        return false;
      }
      cell->present = true;
      cell->bytes = value.text;
      return true;
  }
  return wrong_kind();
}

}  // namespace

bool PrepareRow(const TableLayout& layout, const std::vector<Value>& values,
                TextCompression compression, uint64_t row_number, int64_t next_autonumber,
                PreparedRow* row, std::string* error) {
  const std::string where = "row " + std::to_string(row_number);
  if (values.size() != layout.columns.size()) {
    *error = where + ": " + std::to_string(values.size()) + " values for " +
             std::to_string(layout.columns.size()) + " columns";
    return false;
  }
  PreparedRow out;
  out.cells.resize(values.size());
  for (size_t n = 0; n < values.size(); ++n) {
    std::string why;
    if (!Encode(layout.columns[n], values[n], compression, next_autonumber, &out.cells[n],
                &out.autonumber, &why)) {
      *error = where + ", column " + layout.columns[n].utf8_name + ": " + why;
      return false;
    }
  }
  *row = std::move(out);
  return true;
}

}  // namespace jetwriter
