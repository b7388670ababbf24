#ifndef MAILMIGRATE_TOOLS_JETDUMP_JSONOUTPUT_H
#define MAILMIGRATE_TOOLS_JETDUMP_JSONOUTPUT_H

// JSON text pieces: strings from UTF-16 or from bytes, and numbers that read
// back as the same value.
#include <cstdint>
#include <string>
#include <string_view>

namespace jetdump {

// Appends `text` as a JSON string in UTF-8. Surrogate pairs become one
// character; a lone surrogate is kept as a \uXXXX escape.
void AppendJsonString(std::u16string_view text, std::string* out);

// Appends bytes taken as UTF-8 as a JSON string; each invalid byte becomes
// U+FFFD.
void AppendJsonBytesString(std::string_view bytes, std::string* out);

// The shortest decimal form that reads back as `value` (whole numbers below
// 1e15 without an exponent); a JSON number, or the JSON string "NaN",
// "Infinity" or "-Infinity".
std::string JsonDouble(double value);
std::string JsonFloat(float value);

}  // namespace jetdump

#endif  // MAILMIGRATE_TOOLS_JETDUMP_JSONOUTPUT_H
