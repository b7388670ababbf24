#ifndef MAILMIGRATE_TOOLS_JETWRITER_JSONTEXT_H
#define MAILMIGRATE_TOOLS_JETWRITER_JSONTEXT_H

// Building JSON text: quoted strings and numbers.
#include <cstdint>
#include <string>

namespace jetwriter {

// Appends `wtf8` (UTF-8, or WTF-8 as JetText.h describes it) as a JSON
// string: quotes, backslashes and control characters (U+0000 included)
// escaped, each lone surrogate as its \uXXXX escape, which JSON allows, so
// that the string reads back as the same UTF-16; everything else as it is.
void AppendJsonString(const std::string& wtf8, std::string* json);
// Appends a number that reads back as the same double (17 significant digits).
void AppendJsonNumber(double value, std::string* json);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_JSONTEXT_H
