/*
 * Moves a position that ranges from -1 to m_count. Over three rows, MoveNext from row 2 reaches 3,
 * which is EOF, and the next MoveNext fails.
 */
#include "platform/jetprovider/Cursor.h"

namespace jetprovider {

bool RowCursor::MoveFirst() {
  if (m_count == 0) return false;
  m_position = 0;
  return true;
}

bool RowCursor::MoveLast() {
  if (m_count == 0) return false;
  m_position = m_count - 1;
  return true;
}

bool RowCursor::MoveNext() {
  if (eof()) return false;
  ++m_position;
  return true;
}

bool RowCursor::MovePrevious() {
  if (bof()) return false;
  --m_position;
  return true;
}

}  // namespace jetprovider
