#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_CURSOR_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_CURSOR_H

// A cursor over a fixed number of rows, moving as ADO's does: it stands on a
// row, before the first (BOF) or after the last (EOF). A new cursor stands on
// the first row; over no rows it is at BOF and EOF at once.
#include <cstddef>
#include <cstdint>

namespace jetprovider {

class RowCursor {
 public:
  explicit RowCursor(size_t count = 0) : m_count(static_cast<int64_t>(count)) {}

  bool bof() const { return m_count == 0 || m_position < 0; }
  bool eof() const { return m_count == 0 || m_position >= m_count; }
  bool has_row() const { return !bof() && !eof(); }
  // The current row; meaningful only while has_row().
  size_t row() const { return static_cast<size_t>(m_position); }
  size_t count() const { return static_cast<size_t>(m_count); }

  // Each move answers false, and leaves the cursor where it was, when it is
  // not possible: MoveFirst and MoveLast over no rows, MoveNext at EOF,
  // MovePrevious at BOF. MoveNext from BOF goes to the first row, and
  // MovePrevious from EOF to the last.
  bool MoveFirst();
  bool MoveLast();
  bool MoveNext();
  bool MovePrevious();

 private:
  int64_t m_count;
  int64_t m_position = 0;  // -1 at BOF, m_count at EOF
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_CURSOR_H
