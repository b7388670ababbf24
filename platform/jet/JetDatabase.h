#ifndef MAILMIGRATE_PLATFORM_JET_JETDATABASE_H
#define MAILMIGRATE_PLATFORM_JET_JETDATABASE_H

// A read-only reader of Jet 3 and Jet 4 database files.
//
// Bounded and silent on damaged input: every offset, length and page number
// is checked against the file; damage fails the operation with an Error (a
// scan may yield the rows before the damage and fail at it). Nothing here
// prints, reads the environment or keeps global state, and no allocation
// grows beyond what the file itself can justify. Objects of one file are
// used from one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jet {

enum class Error {
  kOk = 0,
  kNotFound,       // no such file, or it cannot be opened for reading
  kIo,             // a read failed
  kNotJet,         // not a Jet 3 or Jet 4 file (the newer ACE format included)
  kWrongPassword,  // the file is protected by another password
  kDamaged,        // an offset, length, page or value does not fit the file
  kNoSuchTable,
  kNoSuchRow,
};

// Where the bytes come from: a file, or memory (tests and fuzzing).
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `length` bytes at `offset`; false when they are not all there.
  // Called by several threads at once for a source of 64 MiB or more (the
  // walk over every page, PageOwners.h): those must take that.
  virtual bool Read(uint64_t offset, void* out, size_t length) = 0;
};
std::unique_ptr<PageSource> OpenFileSource(const std::string& path, Error* error);
std::unique_ptr<PageSource> MemorySource(std::vector<uint8_t> bytes);

enum class ColumnType : uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInt16 = 0x03,
  kInt32 = 0x04,
  kCurrency = 0x05,
  kFloat = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kNumeric = 0x10,
};

struct Column {
  std::u16string name;
  uint8_t type = 0;  // a ColumnType value; other values are read as binary
  uint16_t number = 0;
  uint16_t length = 0;               // bytes in the row (0 for memo and OLE)
  uint8_t precision = 0, scale = 0;  // numeric columns
  bool fixed = false;
  bool autonumber = false;
};

// One value of one column of one row.
struct Value {
  enum class Kind {
    kNull,
    kBoolean,   // integer: 0 or 1
    kByte,      // integer: 0..255
    kInt16,     // integer
    kInt32,     // integer
    kCurrency,  // integer: the amount times 10,000
    kFloat,     // real
    kDouble,    // real
    kDateTime,  // real: days since 1899-12-30, time as the fraction
    kText,      // text (text and memo columns, decoded to UTF-16)
    kBinary,    // bytes (binary, OLE, and types without a meaning of their own)
    kGuid,      // bytes: the 16 bytes as stored
    kNumeric,   // bytes: the 17 bytes as stored (sign byte, four LE words); see Column scale
  };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::u16string text;
  std::vector<uint8_t> bytes;
};

// Identifies one live row of a table: its page and its row number there.
struct RowLocation {
  uint32_t page = 0;
  uint16_t row = 0;
};

struct OpenOptions {
  // The password the caller gives; an unprotected file opens with any.
  std::u16string password;
  // Decodes Jet 3 text (values, names, the password) from the ANSI code page.
  // Required for Jet 3 files (when empty, Jet 3 text is read as Windows-1252).
  std::function<std::u16string(const char* bytes, size_t length)> decode_ansi;
};

// A table stays usable after the Database that opened it is destroyed.
class Table {
 public:
  virtual ~Table() = default;
  virtual const std::u16string& name() const = 0;
  // Columns in column-number order.
  virtual const std::vector<Column>& columns() const = 0;
  // Every live row in scan order: the pages the table's used-pages map lists,
  // rows in page order; deleted rows skipped, moved rows in their place.
  // kDamaged when a listed page is not a data page of the table or its header
  // disagrees with itself, and when a pass over every page of the file, which
  // finds the table's pages in use by their owner field, finds other pages
  // with live rows or another number of live rows (made once per table).
  virtual Error ListRows(std::vector<RowLocation>* rows) = 0;
  // The number of live rows the table definition says the table holds: a
  // count kept by the writer, not taken from the listing (it can be stale in
  // files an old writer left behind).
  virtual Error StoredRowCount(uint32_t* count) = 0;
  // Reads every column of one row listed by ListRows into `values`
  // (one per column, in columns() order), long values in full.
  virtual Error ReadRow(const RowLocation& row, std::vector<Value>* values) = 0;
  // Reads one column of one row (`column` an index into columns(); kNotFound
  // past the last column).
  virtual Error ReadValue(const RowLocation& row, size_t column, Value* value) = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  // Checks the header and the password, and reads the catalog.
  static Error Open(std::unique_ptr<PageSource> source, const OpenOptions& options,
                    std::unique_ptr<Database>* out);
  virtual int jet_version() const = 0;  // 3 or 4
  // The user tables, in catalog order.
  virtual std::vector<std::u16string> TableNames() const = 0;
  // Finds a user table by name, without regard to case.
  virtual Error OpenTable(const std::u16string& name, std::unique_ptr<Table>* out) = 0;
};

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_JETDATABASE_H
