#ifndef MAILMIGRATE_TOOLS_JETWRITER_JETWRITER_H
#define MAILMIGRATE_TOOLS_JETWRITER_JETWRITER_H

// Writes a Jet 4 database file (the Access 2000-2003 format) holding one user
// table, for tests, demos and benchmarks.
//
// Rows are appended one at a time and written out as pages fill, so the file
// is never held in memory. A row the format cannot hold (a text longer than
// its column, a long value of 16 MiB or more, a row wider than a page, a
// value of the wrong kind) is refused with a message naming the row and the
// column, and nothing of it is written; the writer stays usable. Once a write
// to the file fails, every later call fails.
//
// The file has no indexes. Long values of memo and OLE columns are stored
// inline, in one long-value row or as a chain of rows, by their length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/jetwriter/JetText.h"

namespace jetwriter {

enum class ColumnType {
  kBoolean,     // Value::Bool
  kInt16,       // Value::Int, -32768..32767
  kInt32,       // Value::Int, 32-bit signed
  kAutoNumber,  // 32-bit integer; a NULL value is given the next number
  kDouble,      // Value::Real (or Value::Int)
  kDateTime,    // Value::Real: days since 1899-12-30, time of day as the fraction
  kText,        // Value::Text, at most `text_length` UTF-16 units
  kMemo,        // Value::Text, long value
  kOle,         // Value::Bytes, long value
};

struct ColumnSpec {
  std::string name;  // UTF-8, 1..64 characters
  ColumnType type = ColumnType::kInt32;
  int text_length = 255;  // kText only: 1..255
};

struct TableSpec {
  std::string name;  // UTF-8, 1..64 characters
  std::vector<ColumnSpec> columns;
};

// One cell. Text is UTF-8, or WTF-8 (see JetText.h) for a text holding a
// lone surrogate, which is stored as that one unit, as Jet stores any UTF-16;
// bytes are raw.
struct Value {
  enum class Kind { kNull, kBoolean, kInteger, kReal, kText, kBytes };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // kText and kBytes

  static Value Null() { return Value(); }
  static Value Bool(bool v);
  static Value Int(int64_t v);
  static Value Real(double v);
  static Value Text(std::string utf8);
  static Value Bytes(std::string bytes);
};

enum class UsageMapKind {
  kAuto,      // inline while the table's data pages span at most 512 pages
  kInline,    // always inline (refused at Finish past 512 pages)
  kReference  // always a list of bitmap pages
};

// Where a row goes.
enum class RowPlacement {
  kNormal,
  kDeleted,  // stored with the deleted flags (0xC000): a scan skips it
  kMoved     // stored on an overflow page (0x8000) behind a lookup row (0x4000) in its place
};

struct WriterOptions {
  // Database password, up to 20 UTF-16 units; empty for none.
  std::string password;
  // Page-encoding key; 0 stores pages as they are.
  uint32_t page_encoding_key = 0;
  // Creation date in the header (it masks the password): days since 1899-12-30.
  double creation_date = 38718.5;  // 2006-01-01 12:00
  TextCompression text_compression = TextCompression::kLatin1Only;
  UsageMapKind usage_map = UsageMapKind::kAuto;
  // Long values of at most this many bytes are stored in the row itself
  // (while the row has room); empty values always are.
  size_t max_inline_long_value = 64;
  // Long values of at most this many bytes take one long-value row; longer
  // ones a chain. At most kMaxRowBytes (4076); 0 makes every stored value a chain.
  size_t max_single_row_long_value = 4076;
  // All-zero pages left unused before the first data page.
  uint32_t unused_pages_before_data = 0;
};

class JetWriter {
 public:
  // Creates the file at `path` (UTF-8 on every system) and checks the table
  // and the options; null (with `error` set) when they cannot be written.
  static std::unique_ptr<JetWriter> Create(const std::string& path, const TableSpec& table,
                                           const WriterOptions& options, std::string* error);
  // An unfinished file is left as it stands: not a valid database.
  ~JetWriter();
  JetWriter(const JetWriter&) = delete;
  JetWriter& operator=(const JetWriter&) = delete;

  // Appends one row: one value per column, in column order. Rows are
  // numbered from 1 in the order they are offered (refused ones included).
  bool AppendRow(const std::vector<Value>& values, std::string* error,
                 RowPlacement placement = RowPlacement::kNormal);
  // Writes the remaining pages, the table definition and the maps, and
  // closes the file.
  bool Finish(std::string* error);

  // Live rows written so far (deleted ones not counted).
  uint64_t row_count() const;

 private:
  class Impl;
  explicit JetWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_JETWRITER_H
