#include "tools/jetdump/JsonOutput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace jetdump {

namespace {

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void AppendEscape(uint32_t unit, std::string* out) {
  char escape[8];
  std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(unit));
  out->append(escape);
}

// Appends one character, escaped as JSON requires.
void AppendCharacter(uint32_t code, std::string* out) {
  switch (code) {
    case '"':
      out->append("\\\"");
      return;
    case '\\':
      out->append("\\\\");
      return;
    case '\b':
      out->append("\\b");
      return;
    case '\f':
      out->append("\\f");
      return;
    case '\n':
      out->append("\\n");
      return;
    case '\r':
      out->append("\\r");
      return;
    case '\t':
      out->append("\\t");
      return;
    default:
      break;
  }
  if (code < 0x20) {
    AppendEscape(code, out);
  } else {
    AppendUtf8(code, out);
  }
}

// The length of the UTF-8 sequence at `bytes` and its code point; 0 when
// the sequence is invalid (overlong, a surrogate, beyond U+10FFFF, cut).
size_t DecodeUtf8(std::string_view bytes, uint32_t* code) {
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  size_t length = 0;
  uint32_t value = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

template <class Number, class Parse>
std::string ShortestForm(Number value, int maxDigits, Parse parse) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char text[40];
  // Whole numbers of up to 15 digits without an exponent.
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(value));
    return text;
  }
  for (int digits = 1; digits <= maxDigits; ++digits) {
    std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
    if (parse(text) == value) break;
  }
  return text;
}

}  // namespace

void AppendJsonString(std::u16string_view text, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      const uint32_t low = text[++i];
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendEscape(unit, out);
    } else {
      AppendCharacter(unit, out);
    }
  }
  out->push_back('"');
}

void AppendJsonBytesString(std::string_view bytes, std::string* out) {
  out->push_back('"');
  while (!bytes.empty()) {
    uint32_t code = 0;
    size_t length = DecodeUtf8(bytes, &code);
    if (length == 0) {
      code = 0xFFFD;
      length = 1;
    }
    AppendCharacter(code, out);
    bytes.remove_prefix(length);
  }
  out->push_back('"');
}

std::string JsonDouble(double value) {
  return ShortestForm(value, 17, [](const char* text) { return std::strtod(text, nullptr); });
}

std::string JsonFloat(float value) {
  return ShortestForm(value, 9, [](const char* text) { return std::strtof(text, nullptr); });
}

}  // namespace jetdump
