#ifndef MAILMIGRATE_TESTS_COMMON_CSVRECORDS_H
#define MAILMIGRATE_TESTS_COMMON_CSVRECORDS_H

// Reads CSV as mdb-export writes it: ',' between fields, '\n' after each
// record, text fields in double quotes with a quote inside doubled (and
// then free to hold ',' and line breaks).
#include <string>
#include <vector>

struct CsvField {
  std::string text;
  bool quoted = false;
};
typedef std::vector<CsvField> CsvRecord;

// False for text that does not follow these rules.
bool ParseCsv(const std::string& text, std::vector<CsvRecord>* records);

#endif  // MAILMIGRATE_TESTS_COMMON_CSVRECORDS_H
