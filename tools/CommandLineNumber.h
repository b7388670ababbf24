#ifndef MAILMIGRATE_TOOLS_COMMANDLINENUMBER_H
#define MAILMIGRATE_TOOLS_COMMANDLINENUMBER_H

#include <cerrno>
#include <cstdlib>

// Reads a command-line argument that must be a decimal number of at most
// `max`: digits only, no sign, blank or suffix. False (and `*value`
// unspecified) for anything else, including a null `text`.
inline bool ParseNumber(const char* text, unsigned long long max, unsigned long long* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && *value <= max;
}

#endif  // MAILMIGRATE_TOOLS_COMMANDLINENUMBER_H
