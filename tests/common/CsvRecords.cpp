/*
 * Scans the text once, moving each finished field into the record at a ',' or '\n', and each
 * record into the list at '\n'. On false, `records` still holds the records completed before the
 * bad spot.
 */
#include "tests/common/CsvRecords.h"

bool ParseCsv(const std::string& text, std::vector<CsvRecord>* records) {
  records->clear();
  CsvRecord record;
  CsvField field;
  size_t i = 0;
  bool fieldStarted = false;
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only as its first character; in a"b it is plain text.
    if (!fieldStarted && c == '"') {
      field.quoted = true;
      ++i;
      for (;;) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.text.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.text.push_back(text[i++]);
      }
      fieldStarted = true;
      if (i < text.size() && text[i] != ',' && text[i] != '\n') return false;
      continue;
    }
    if (c == ',' || c == '\n') {
      record.push_back(field);
      field = CsvField();
      fieldStarted = false;
      if (c == '\n') {
        records->push_back(record);
        record.clear();
      }
      ++i;
      continue;
    }
    if (field.quoted) return false;
    field.text.push_back(c);
    fieldStarted = true;
    ++i;
  }
  // Takes a last record without '\n': "a," yields "a" and an empty field.
  if (fieldStarted || !record.empty()) {
    record.push_back(field);
    records->push_back(record);
  }
  return true;
}
