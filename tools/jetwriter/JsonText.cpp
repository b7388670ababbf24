#include "tools/jetwriter/JsonText.h"

#include <cstdio>

namespace jetwriter {

void AppendJsonString(const std::string& utf8, std::string* json) {
  json->push_back('"');
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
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
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  json->append(text);
}

}  // namespace jetwriter
