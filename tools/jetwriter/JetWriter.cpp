/*
 * Writes a Jet 4 file holding one user table, row by row, leaving the definitions and maps that
 * depend on the totals to the end. Init checks the table and options before it opens the file and
 * writes page 0. AppendRow encodes a row, picks where its long values go, writes those first and
 * then places the row on a page kept in memory until a later row does not fit. Finish flushes the
 * part-filled pages, then writes the usage maps, the catalog and the table definition, and closes
 * the file. After a failed write the writer is broken and refuses further calls.
 */
#include "tools/jetwriter/JetWriter.h"

#include <algorithm>
#include <cstring>

#include "tools/jetwriter/Catalog.h"
#include "tools/jetwriter/CellEncoder.h"
#include "tools/jetwriter/HeaderPage.h"
#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/PageFile.h"
#include "tools/jetwriter/RowEncoder.h"
#include "tools/jetwriter/RowPage.h"
#include "tools/jetwriter/TableDefinition.h"
#include "tools/jetwriter/UsageMap.h"

namespace jetwriter {

Value Value::Bool(bool v) {
  Value value;
  value.kind = Kind::kBoolean;
  value.boolean = v;
  return value;
}

Value Value::Int(int64_t v) {
  Value value;
  value.kind = Kind::kInteger;
  value.integer = v;
  return value;
}

Value Value::Real(double v) {
  Value value;
  value.kind = Kind::kReal;
  value.real = v;
  return value;
}

Value Value::Text(std::string utf8) {
  Value value;
  value.kind = Kind::kText;
  value.text = std::move(utf8);
  return value;
}

Value Value::Bytes(std::string bytes) {
  Value value;
  value.kind = Kind::kBytes;
  value.text = std::move(bytes);
  return value;
}

namespace {

// Rows of the map page (page 1).
constexpr uint32_t kCatalogUsedMapRow = 0;
// These numbers are the order in which Finish adds rows to the map page; the definitions point at
// them, so both must change together.
constexpr uint32_t kCatalogFreeMapRow = 1;
constexpr uint32_t kTableUsedMapRow = 2;
constexpr uint32_t kTableFreeMapRow = 3;

// Pages Finish may still need: the bitmap pages of a reference map.
constexpr uint64_t kFinishReserve = kReferenceMapSlots;

bool IsLongValue(ColumnType type) { return type == ColumnType::kMemo || type == ColumnType::kOle; }

std::string LongValueField(uint32_t length_word, uint32_t pointer) {
  std::string field(kLongValueFieldBytes, '\0');
  auto* out = reinterpret_cast<uint8_t*>(&field[0]);
  Store32(out, length_word);
  Store32(out + 4, pointer);
  return field;
}

// Touches A to Z only, so the bytes of multi-byte UTF-8 characters stay as they are; enough to
// compare with an ASCII name.
std::string FoldAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

class JetWriter::Impl {
 public:
  bool Init(const std::string& path, const TableSpec& table, const WriterOptions& options,
            std::string* error);
  bool AppendRow(const std::vector<Value>& values, std::string* error, RowPlacement placement);
  bool Finish(std::string* error);
  uint64_t row_count() const { return m_liveRows; }

 private:
  // Where a long value's bytes go: in the row itself, in one row of a long-value page, or in
  // linked pieces of up to kChainPieceBytes.
  enum class Layout { kInline, kSingleRow, kChain };

  Layout LayoutOf(size_t length, bool keep_inline) const;
  bool ChooseLayouts(const PreparedRow& row, uint64_t row_number, std::vector<Layout>* layouts,
                     size_t* row_length, std::string* error) const;
  uint64_t PagesNeeded(const PreparedRow& row, const std::vector<Layout>& layouts) const;
  bool WriteLongValue(const std::string& data, Layout layout, std::string* field,
                      std::string* error);
  bool WriteChain(const std::string& data, uint32_t* first, std::string* error);
  // Adds a row to `page`, writing the page out first when the row does not fit.
  bool AddToPage(RowPage* page, const std::string& row, uint16_t flags, uint32_t* pointer,
                 std::string* error);
  bool FlushPage(RowPage* page, std::string* error);
  bool WriteUsedMap(std::string* row, std::string* error);
  bool WriteCatalog(std::string* error);
  // Marks the writer broken after a failed write; `error` already says why.
  bool Fail(std::string* /*error*/) {
    m_broken = true;
    return false;
  }

  WriterOptions m_options;
  std::string m_tableName;
  TableLayout m_layout;
  PageFile m_file;
  // Rows in their normal place, deleted rows and the 4-byte pointers to moved rows.
  RowPage m_dataPage{kUserTdefPage};
  // The bytes of moved rows, which the pointers on the data page lead to.
  RowPage m_overflowPage{kUserTdefPage};
  // Single-row values and the last pieces of chains, shared between rows.
  RowPage m_longValuePage{RowPage::kLongValueOwner};
  // Refilled for each full chain piece and written at once, so it never waits for a flush.
  RowPage m_chainPage{RowPage::kLongValueOwner};
  // Data and overflow pages in the order they were flushed; long-value pages are left out.
  std::vector<uint32_t> m_dataPages;
  // Counts refused rows too, so that error messages name the caller's row.
  uint64_t m_offeredRows = 0;
  // Rows a reader should find: normal and moved ones, not deleted ones.
  uint64_t m_liveRows = 0;
  // The highest number so far, 0 before the first row.
  int64_t m_lastAutonumber = 0;
  bool m_broken = false;
  bool m_finished = false;
};

// The checks on the table, options and password run before Open, so a call they refuse does not
// touch the file at `path`.
bool JetWriter::Impl::Init(const std::string& path, const TableSpec& table,
                           const WriterOptions& options, std::string* error) {
  m_options = options;
  m_tableName = table.name;
  if (!LayOutTable(table, &m_layout, error)) return false;
  if (FoldAscii(table.name) == "msysobjects") {
    *error = "the table cannot be named MSysObjects";
    return false;
  }
  if (options.max_single_row_long_value > kMaxRowBytes) {
    *error = "a long-value row holds at most " + std::to_string(kMaxRowBytes) + " bytes";
    return false;
  }
  if (options.unused_pages_before_data > kMaxPages - kFirstFreePage - kFinishReserve) {
    *error = "too many unused pages for a Jet file";
    return false;
  }
  uint8_t page[kPageSize];
  TableDefinitionFields fields;
  // A trial run: it shows that the definition can be built, and the header page then overwrites
  // the buffer. Finish builds the real one once the totals are known.
  if (!BuildTableDefinition(m_layout, fields, page, error)) return false;
  if (!BuildHeaderPage(options.password, options.page_encoding_key, options.creation_date, page,
                       error)) {
    return false;
  }
  if (!m_file.Open(path, options.page_encoding_key,
                   kFirstFreePage + options.unused_pages_before_data, error)) {
    return false;
  }
  return m_file.Write(kHeaderPage, page, error) || Fail(error);
}

// An empty value stays inline whatever the options; ChooseLayouts passes `keep_inline` false to
// push a value out of a row that is too wide.
JetWriter::Impl::Layout JetWriter::Impl::LayoutOf(size_t length, bool keep_inline) const {
  if (length == 0 || (keep_inline && length <= m_options.max_inline_long_value))
    return Layout::kInline;
  if (length <= m_options.max_single_row_long_value) return Layout::kSingleRow;
  return Layout::kChain;
}

bool JetWriter::Impl::ChooseLayouts(const PreparedRow& row, uint64_t row_number,
                                    std::vector<Layout>* layouts, size_t* row_length,
                                    std::string* error) const {
  const auto& columns = m_layout.columns;
  // Bytes a column adds to the variable part of the row: a long value moved out still costs its
  // 12-byte field.
  auto stored = [&](size_t n, Layout layout) -> size_t {
    const Cell& cell = row.cells[n];
    if (columns[n].fixed || !cell.present) return 0;
    if (!IsLongValue(columns[n].type)) return cell.bytes.size();
    return kLongValueFieldBytes + (layout == Layout::kInline ? cell.bytes.size() : 0);
  };
  layouts->assign(columns.size(), Layout::kInline);
  size_t variable = 0;
  for (size_t n = 0; n < columns.size(); ++n) {
    if (IsLongValue(columns[n].type) && row.cells[n].present) {
      (*layouts)[n] = LayoutOf(row.cells[n].bytes.size(), true);
    }
    variable += stored(n, (*layouts)[n]);
  }
  // Too wide: move inline long values out of the row, the longest first.
  while (RowLength(m_layout, variable) > kMaxRowBytes) {
    // Empty values are passed over, as moving one would free nothing and LayoutOf would keep it
    // inline, looping forever. Each pass takes one value out of the inline set, so the loop ends.
    size_t longest = columns.size();
    for (size_t n = 0; n < columns.size(); ++n) {
      if (IsLongValue(columns[n].type) && row.cells[n].present &&
          (*layouts)[n] == Layout::kInline && !row.cells[n].bytes.empty() &&
          (longest == columns.size() ||
           row.cells[n].bytes.size() > row.cells[longest].bytes.size())) {
        longest = n;
      }
    }
    if (longest == columns.size()) break;
    // Only the data leaves: a 3000-byte value drops from 3012 bytes to 12.
    variable -= row.cells[longest].bytes.size();
    (*layouts)[longest] = LayoutOf(row.cells[longest].bytes.size(), false);
  }
  *row_length = RowLength(m_layout, variable);
  if (*row_length <= kMaxRowBytes) return true;

  // Name the column at which the row, taken in slot order, outgrows a page.
  std::vector<size_t> by_slot(m_layout.var_columns);
  for (size_t n = 0; n < columns.size(); ++n) {
    if (!columns[n].fixed) by_slot[columns[n].var_slot] = n;
  }
  // A table with no variable columns has no slot to blame, so its first column is named.
  size_t running = 0, culprit = by_slot.empty() ? 0 : by_slot.back();
  for (size_t n : by_slot) {
    running += stored(n, (*layouts)[n]);
    if (RowLength(m_layout, running) > kMaxRowBytes) {
      culprit = n;
      break;
    }
  }
  *error = "row " + std::to_string(row_number) + ", column " + columns[culprit].utf8_name +
           ": the row takes " + std::to_string(*row_length) + " bytes, more than the " +
           std::to_string(kMaxRowBytes) + " a page holds";
  return false;
}

// An upper bound: a chain of 10000 bytes counts 10000 / 4072 + 1 = 3 pages, the two full ones and
// perhaps a new one for the last piece; an exact multiple of 4072 counts one too many.
uint64_t JetWriter::Impl::PagesNeeded(const PreparedRow& row,
                                      const std::vector<Layout>& layouts) const {
  uint64_t pages = 2;  // a data page and an overflow page
  for (size_t n = 0; n < row.cells.size(); ++n) {
    if (layouts[n] == Layout::kSingleRow) pages += 1;
    if (layouts[n] == Layout::kChain) pages += row.cells[n].bytes.size() / kChainPieceBytes + 1;
  }
  return pages;
}

bool JetWriter::Impl::AppendRow(const std::vector<Value>& values, std::string* error,
                                RowPlacement placement) {
  if (m_broken || m_finished) {
    *error = m_finished ? "the file is already finished" : "an earlier write to the file failed";
    return false;
  }
  const uint64_t row_number = ++m_offeredRows;
  PreparedRow row;
  if (!PrepareRow(m_layout, values, m_options.text_compression, row_number, m_lastAutonumber + 1,
                  &row, error)) {
    return false;
  }
  std::vector<Layout> layouts;
  size_t row_length = 0;
  if (!ChooseLayouts(row, row_number, &layouts, &row_length, error)) return false;
  // The last check before anything is written: a row refused up to here leaves the writer usable,
  // while a failure further on breaks it. The reserve keeps pages free for the bitmap pages Finish
  // may add.
  if (!m_file.CanAllocate(PagesNeeded(row, layouts) + kFinishReserve)) {
    *error = "row " + std::to_string(row_number) +
             ": the file would grow past the 2 GB a Jet file holds";
    return false;
  }

  // Long values go out first because the row holds pointers to them; each cell's data is replaced
  // by the field that stands for it in the row.
  for (size_t n = 0; n < row.cells.size(); ++n) {
    Cell& cell = row.cells[n];
    if (!IsLongValue(m_layout.columns[n].type) || !cell.present) continue;
    std::string field;
    if (!WriteLongValue(cell.bytes, layouts[n], &field, error)) return Fail(error);
    cell.bytes.swap(field);
  }
  const std::string bytes = EncodeRow(m_layout, row.cells);
  uint32_t pointer = 0;
  switch (placement) {
    case RowPlacement::kNormal:
      if (!AddToPage(&m_dataPage, bytes, 0, &pointer, error)) return Fail(error);
      ++m_liveRows;
      break;
    // A deleted row and its long values still take space, but it is not counted as live.
    case RowPlacement::kDeleted:
      if (!AddToPage(&m_dataPage, bytes, jet::kRowDeleted | jet::kRowLookup, &pointer, error)) {
        return Fail(error);
      }
      break;
    case RowPlacement::kMoved: {
      // The row itself is marked deleted so that a scan skips it there and reaches it once,
      // through the pointer placed on the data page.
      if (!AddToPage(&m_overflowPage, bytes, jet::kRowDeleted, &pointer, error)) return Fail(error);
      std::string lookup(4, '\0');
      Store32(reinterpret_cast<uint8_t*>(&lookup[0]), pointer);
      if (!AddToPage(&m_dataPage, lookup, jet::kRowLookup, &pointer, error)) return Fail(error);
      ++m_liveRows;
      break;
    }
  }
  // A lower number leaves the mark alone: after 5 and then 3 it stays 5, and the next row is
  // offered 6.
  if (m_layout.autonumber_column >= 0 && row.autonumber > m_lastAutonumber) {
    m_lastAutonumber = row.autonumber;
  }
  return true;
}

bool JetWriter::Impl::WriteLongValue(const std::string& data, Layout layout, std::string* field,
                                     std::string* error) {
  const auto length = static_cast<uint32_t>(data.size());
  // A 5-byte value gets the length word 0x80000005 and takes 17 bytes in all.
  if (layout == Layout::kInline) {
    *field = LongValueField(length | kLongValueInline, 0) + data;
    return true;
  }
  uint32_t pointer = 0;
  if (layout == Layout::kSingleRow) {
    if (!AddToPage(&m_longValuePage, data, 0, &pointer, error)) return false;
    *field = LongValueField(length | kLongValueSingleRow, pointer);
    return true;
  }
  if (!WriteChain(data, &pointer, error)) return false;
  *field = LongValueField(length, pointer);
  return true;
}

// A chain: every piece but the last fills a page of its own, on consecutive
// new pages; the last piece (next pointer 0) shares the current long-value page.
bool JetWriter::Impl::WriteChain(const std::string& data, uint32_t* first, std::string* error) {
  // `data` is never empty here, as LayoutOf keeps empty values inline; with zero pieces the
  // subtraction below would wrap. For 10000 bytes there are 3 pieces, the last from byte 8144 on.
  const size_t pieces = (data.size() + kChainPieceBytes - 1) / kChainPieceBytes;
  const size_t last_start = (pieces - 1) * kChainPieceBytes;
  std::string piece(4, '\0');
  piece.append(data, last_start, std::string::npos);
  uint32_t last = 0;
  // The last piece goes first because the piece before it must hold its pointer.
  if (!AddToPage(&m_longValuePage, piece, 0, &last, error)) return false;
  if (pieces == 1) {
    *first = last;
    return true;
  }
  // Read only now, since placing the last piece may have allocated a page. The loop makes no other
  // allocations, so each next full piece is on page number + 1.
  const uint32_t first_page = m_file.page_count();
  for (size_t n = 0; n + 1 < pieces; ++n) {
    m_chainPage.Reset();
    m_chainPage.set_number(m_file.Allocate());
    piece.assign(4, '\0');
    const uint32_t next = n + 2 < pieces ? RowPointer(m_chainPage.number() + 1, 0) : last;
    Store32(reinterpret_cast<uint8_t*>(&piece[0]), next);
    piece.append(data, n * kChainPieceBytes, kChainPieceBytes);
    m_chainPage.Add(piece.data(), piece.size());
    if (!m_file.Write(m_chainPage.number(), m_chainPage.bytes(), error)) return false;
  }
  *first = RowPointer(first_page, 0);
  return true;
}

bool JetWriter::Impl::AddToPage(RowPage* page, const std::string& row, uint16_t flags,
                                uint32_t* pointer, std::string* error) {
  // After the flush the row must fit an empty page; callers see to that by keeping rows within
  // kMaxRowBytes.
  if (!page->Fits(row.size()) && !FlushPage(page, error)) return false;
  if (!page->has_number()) page->set_number(m_file.Allocate());
  *pointer = RowPointer(page->number(), page->Add(row.data(), row.size(), flags));
  return true;
}

bool JetWriter::Impl::FlushPage(RowPage* page, std::string* error) {
  if (page->rows() == 0) return true;
  if (!m_file.Write(page->number(), page->bytes(), error)) return false;
  if (page != &m_longValuePage) m_dataPages.push_back(page->number());
  page->Reset();
  return true;
}

bool JetWriter::Impl::WriteUsedMap(std::string* row, std::string* error) {
  // Pages are listed as they filled, so overflow page 6 may stand before data page 5.
  std::sort(m_dataPages.begin(), m_dataPages.end());
  // Any setting but kReference uses the inline map when the pages fit; only kInline refuses to go
  // over to a reference map.
  bool reference = m_options.usage_map == UsageMapKind::kReference;
  if (!FitsInlineMap(m_dataPages)) {
    if (m_options.usage_map == UsageMapKind::kInline) {
      *error = "the table's data pages span more than the 512 pages an inline usage map covers";
      return false;
    }
    reference = true;
  }
  if (!reference) {
    *row = InlineMapRow(m_dataPages);
    return true;
  }
  const std::vector<BitmapPage> bitmaps = ReferenceBitmapPages(m_dataPages);
  std::vector<uint32_t> numbers;
  for (const BitmapPage& bitmap : bitmaps) {
    numbers.push_back(m_file.Allocate());
    if (!m_file.Write(numbers.back(), bitmap.bytes.data(), error)) return Fail(error);
  }
  *row = ReferenceMapRow(bitmaps, numbers);
  return true;
}

// The catalog table has fixed pages of its own, outside the page list of the user table.
bool JetWriter::Impl::WriteCatalog(std::string* error) {
  TableLayout catalog;
  if (!LayOutTable(CatalogTableSpec(), &catalog, error)) return false;
  RowPage page(kCatalogTdefPage);
  page.set_number(kCatalogDataPage);
  uint64_t number = 0;
  const auto rows = CatalogRows(m_tableName, kUserTdefPage, m_options.creation_date);
  for (const std::vector<Value>& values : rows) {
    PreparedRow row;
    if (!PrepareRow(catalog, values, TextCompression::kLatin1Only, ++number, 0, &row, error))
      return false;
    const std::string bytes = EncodeRow(catalog, row.cells);
    page.Add(bytes.data(), bytes.size());
  }
  if (!m_file.Write(kCatalogDataPage, page.bytes(), error)) return false;

  uint8_t definition[kPageSize];
  TableDefinitionFields fields;
  fields.system = true;
  fields.row_count = static_cast<uint32_t>(rows.size());
  fields.used_map = RowPointer(kMapPage, kCatalogUsedMapRow);
  fields.free_map = RowPointer(kMapPage, kCatalogFreeMapRow);
  return BuildTableDefinition(catalog, fields, definition, error) &&
         m_file.Write(kCatalogTdefPage, definition, error);
}

bool JetWriter::Impl::Finish(std::string* error) {
  if (m_broken || m_finished) {
    *error = m_finished ? "the file is already finished" : "an earlier write to the file failed";
    return false;
  }
  // Flushing comes first: it completes the page list the used map is built from.
  if (!FlushPage(&m_dataPage, error) || !FlushPage(&m_overflowPage, error) ||
      !FlushPage(&m_longValuePage, error)) {
    return Fail(error);
  }
  std::string used_map;
  if (!WriteUsedMap(&used_map, error)) return false;

  RowPage maps(0);
  maps.set_number(kMapPage);
  const std::string catalog_map = InlineMapRow({kCatalogDataPage});
  const std::string empty_map = InlineMapRow({});
  maps.Add(catalog_map.data(), catalog_map.size());
  maps.Add(empty_map.data(), empty_map.size());
  maps.Add(used_map.data(), used_map.size());
  maps.Add(empty_map.data(), empty_map.size());
  if (!m_file.Write(kMapPage, maps.bytes(), error)) return Fail(error);
  if (!WriteCatalog(error)) return Fail(error);

  uint8_t definition[kPageSize];
  TableDefinitionFields fields;
  fields.row_count = static_cast<uint32_t>(m_liveRows);
  fields.autonumber = static_cast<uint32_t>(m_lastAutonumber);
  // Row 2 of page 1, as the pointer 0x102.
  fields.used_map = RowPointer(kMapPage, kTableUsedMapRow);
  fields.free_map = RowPointer(kMapPage, kTableFreeMapRow);
  if (!BuildTableDefinition(m_layout, fields, definition, error) ||
      !m_file.Write(kUserTdefPage, definition, error) || !m_file.Close(error)) {
    return Fail(error);
  }
  m_finished = true;
  return true;
}

JetWriter::JetWriter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
JetWriter::~JetWriter() = default;

// The writer holds its file as the only writer (PageFile::Open) from here until Finish closes it
// or the writer is destroyed; while a reader denying writers holds the file, Create fails and
// leaves the file as it is.
std::unique_ptr<JetWriter> JetWriter::Create(const std::string& path, const TableSpec& table,
                                             const WriterOptions& options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (!impl->Init(path, table, options, error)) return nullptr;
  return std::unique_ptr<JetWriter>(new JetWriter(std::move(impl)));
}

bool JetWriter::AppendRow(const std::vector<Value>& values, std::string* error,
                          RowPlacement placement) {
  return m_impl->AppendRow(values, error, placement);
}

bool JetWriter::Finish(std::string* error) { return m_impl->Finish(error); }

uint64_t JetWriter::row_count() const { return m_impl->row_count(); }

}  // namespace jetwriter
