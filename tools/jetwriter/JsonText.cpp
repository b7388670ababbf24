/*
 * Appends JSON strings and numbers to text the caller is building, going byte by byte so that a
 * lone surrogate survives as an escape.
 */
#include "tools/jetwriter/JsonText.h"

#include <cstdio>

namespace jetwriter {

void AppendJsonString(const std::string& wtf8, std::string* json) {
  json->push_back('"');
  for (size_t n = 0; n < wtf8.size(); ++n) {
    const char c = wtf8[n];
    const auto u = static_cast<unsigned char>(c);
    // ED A0..BF xx is a surrogate's three-byte form, which UTF-8 has not.
    if (u == 0xED && n + 2 < wtf8.size() &&
        (static_cast<unsigned char>(wtf8[n + 1]) & 0xE0) == 0xA0) {
      const unsigned unit = 0xD000u | ((static_cast<unsigned char>(wtf8[n + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(wtf8[n + 2]) & 0x3Fu);
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unit);
      json->append(escape);
      // The loop's own step passes the third byte.
      n += 2;
    } else if (c == '"' || c == '\\') {
      json->push_back('\\');
      json->push_back(c);
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      json->append(escape);
    } else {
      json->push_back(c);
    }
  }
  json->push_back('"');
}

void AppendJsonNumber(double value, std::string* json) {
  // The longest finite output, such as -1.7976931348623157e+308, is 24 characters.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  json->append(text);
}

}  // namespace jetwriter
