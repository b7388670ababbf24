#ifndef MAILMIGRATE_TOOLS_JETWRITER_JSONTEXT_H
#define MAILMIGRATE_TOOLS_JETWRITER_JSONTEXT_H

// Building JSON text: quoted strings and numbers.
#include <cstdint>
#include <string>

namespace jetwriter {

// Appends `utf8` as a JSON string: quotes, backslashes and control
// characters escaped, everything else as it is.
void AppendJsonString(const std::string& utf8, std::string* json);
// Appends a number that reads back as the same double (17 significant digits).
void AppendJsonNumber(double value, std::string* json);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_JSONTEXT_H
