/*
 * Turns a row's long-value field into the bytes it stands for and hands them to a sink.
 * ReadLongValue checks the field and picks the storage kind; data outside the row is fetched
 * through FindLongValueRow, once for a single row or repeatedly by ReadChain. Stated and stored
 * lengths must agree exactly, or the result is kDamaged.
 */
#include "platform/jet/LongValue.h"

#include "platform/jet/ByteOrder.h"
#include "platform/jet/DataPage.h"

namespace jet {
namespace {

constexpr size_t kFieldBytes = 12;
constexpr uint8_t kInline = 0x80;
constexpr uint8_t kSingleRow = 0x40;
constexpr uint8_t kChain = 0x00;

bool SamePointer(RowPointer a, RowPointer b) { return a.page == b.page && a.row == b.row; }

// The bytes of the long-value row at `pointer`.
Error FindLongValueRow(PageReader& pages, RowPointer pointer, PageRef* page, RowSpan* span) {
  if (Error e = pages.Get(pointer.page, page); e != Error::kOk) return e;
  if (!IsLongValuePage(*page)) return Error::kDamaged;
  if (FindRow(*page, pages.format(), pointer.row, span) != Error::kOk) return Error::kDamaged;
  // A deleted or moved row holds no part of a value.
  if (span->flags != 0) return Error::kDamaged;
  return Error::kOk;
}

// Expects the sink to be reserved already. A total of 0 succeeds without following the pointer.
Error ReadChain(PageReader& pages, RowPointer pointer, uint32_t total, LongValueSink* sink) {
  uint32_t remaining = total;
  // Brent's cycle detection: every loop is found within a bounded number of
  // steps, without remembering the rows visited.
  RowPointer saved = pointer;
  uint64_t power = 1, steps = 0;
  while (remaining > 0) {
    if (pointer.page == 0) return Error::kDamaged;  // the chain ends early
    PageRef page;
    RowSpan span;
    if (Error e = FindLongValueRow(pages, pointer, &page, &span); e != Error::kOk) return e;
    const size_t row_length = span.end - span.start;
    // A row must carry at least one byte beyond its pointer, so remaining shrinks on every pass.
    if (row_length <= 4) return Error::kDamaged;
    const uint8_t* row = page.data() + span.start;
    const size_t part = row_length - 4;
    // Checked before Append, so the sink never gets more than total bytes and the subtraction
    // below cannot wrap.
    if (part > remaining) return Error::kDamaged;
    sink->Append(row + 4, part);
    remaining -= static_cast<uint32_t>(part);
    const RowPointer next = LoadRowPointer(row);
    if (remaining == 0) return next.page == 0 && next.row == 0 ? Error::kOk : Error::kDamaged;
    if (SamePointer(next, saved)) return Error::kDamaged;  // a loop
    // saved moves on after 1, 2, then 4 further steps, so it lands on the chain's 2nd, 4th and 8th
    // rows.
    if (++steps == power) {
      saved = next;
      power *= 2;
      steps = 0;
    }
    pointer = next;
  }
  return Error::kOk;
}

}  // namespace

Error ReadLongValue(PageReader& pages, const uint8_t* field, size_t length, LongValueSink* sink) {
  if (length == 0) {
    sink->Reserve(0);
    return Error::kOk;
  }
  if (length < kFieldBytes) return Error::kDamaged;
  const uint32_t word = Load32(field);
  const uint8_t kind = field[3] & 0xC0;
  const uint32_t total = word & 0x3FFFFFFF;
  // Bounds what a damaged length can make the sink reserve.
  if (total > pages.file_size()) return Error::kDamaged;
  switch (kind) {
    case kInline:
      // The subtraction cannot wrap after the length check above; a 17-byte field must state 5.
      if (length - kFieldBytes != total) return Error::kDamaged;
      sink->Reserve(total);
      sink->Append(field + kFieldBytes, total);
      return Error::kOk;
    case kSingleRow: {
      PageRef page;
      RowSpan span;
      if (Error e = FindLongValueRow(pages, LoadRowPointer(field + 4), &page, &span);
          e != Error::kOk) {
        return e;
      }
      if (span.end - span.start != total) return Error::kDamaged;
      sink->Reserve(total);
      sink->Append(page.data() + span.start, total);
      return Error::kOk;
    }
    case kChain:
      sink->Reserve(total);
      return ReadChain(pages, LoadRowPointer(field + 4), total, sink);
    default:
      return Error::kDamaged;
  }
}

}  // namespace jet
