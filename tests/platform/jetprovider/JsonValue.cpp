#include "tests/platform/jetprovider/JsonValue.h"

#include <cstdlib>
#include <cstring>

namespace provider_test {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : m_text(text) {}

  bool ParseDocument(JsonValue* out, std::string* error) {
    SkipBlanks();
    if (!ParseValue(out, 0)) {
      *error = m_error + " at offset " + std::to_string(m_pos);
      return false;
    }
    SkipBlanks();
    if (m_pos != m_text.size()) {
      *error = "text after the value at offset " + std::to_string(m_pos);
      return false;
    }
    return true;
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool Fail(const char* message) {
    m_error = message;
    return false;
  }

  void SkipBlanks() {
    while (m_pos < m_text.size() && std::strchr(" \t\r\n", m_text[m_pos]) != nullptr &&
           m_text[m_pos] != '\0') {
      ++m_pos;
    }
  }

  bool Literal(const char* word) {
    const size_t length = std::strlen(word);
    if (m_text.compare(m_pos, length, word) != 0) return Fail("unknown literal");
    m_pos += length;
    return true;
  }

  bool ParseValue(JsonValue* out, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    if (m_pos >= m_text.size()) return Fail("value expected");
    const char c = m_text[m_pos];
    *out = JsonValue();
    switch (c) {
      case 'n':
        return Literal("null");
      case 't':
        out->kind = JsonValue::Kind::kBool;
        out->boolean = true;
        return Literal("true");
      case 'f':
        out->kind = JsonValue::Kind::kBool;
        return Literal("false");
      case '"':
        out->kind = JsonValue::Kind::kString;
        return ParseString(&out->text);
      case '[':
        out->kind = JsonValue::Kind::kArray;
        return ParseArray(out, depth);
      case '{':
        out->kind = JsonValue::Kind::kObject;
        return ParseObject(out, depth);
      default:
        out->kind = JsonValue::Kind::kNumber;
        return ParseNumber(out);
    }
  }

  bool ParseArray(JsonValue* out, int depth) {
    ++m_pos;
    SkipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == ']') {
      ++m_pos;
      return true;
    }
    for (;;) {
      SkipBlanks();
      out->items.emplace_back();
      if (!ParseValue(&out->items.back(), depth + 1)) return false;
      SkipBlanks();
      if (m_pos >= m_text.size()) return Fail("unterminated array");
      if (m_text[m_pos] == ',') {
        ++m_pos;
        continue;
      }
      if (m_text[m_pos] != ']') return Fail("',' or ']' expected");
      ++m_pos;
      return true;
    }
  }

  bool ParseObject(JsonValue* out, int depth) {
    ++m_pos;
    SkipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == '}') {
      ++m_pos;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (m_pos >= m_text.size() || m_text[m_pos] != '"') return Fail("key expected");
      std::string key;
      if (!ParseString(&key)) return false;
      SkipBlanks();
      if (m_pos >= m_text.size() || m_text[m_pos] != ':') return Fail("':' expected");
      ++m_pos;
      SkipBlanks();
      out->members.emplace_back(std::move(key), JsonValue());
      if (!ParseValue(&out->members.back().second, depth + 1)) return false;
      SkipBlanks();
      if (m_pos >= m_text.size()) return Fail("unterminated object");
      if (m_text[m_pos] == ',') {
        ++m_pos;
        continue;
      }
      if (m_text[m_pos] != '}') return Fail("',' or '}' expected");
      ++m_pos;
      return true;
    }
  }

  bool ParseNumber(JsonValue* out) {
    const size_t start = m_pos;
    if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
    size_t digits = 0;
    while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
      ++m_pos;
      ++digits;
    }
    if (digits == 0) return Fail("number expected");
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
      ++m_pos;
      digits = 0;
      while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
        ++m_pos;
        ++digits;
      }
      if (digits == 0) return Fail("digits expected after '.'");
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
      ++m_pos;
      if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
      digits = 0;
      while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
        ++m_pos;
        ++digits;
      }
      if (digits == 0) return Fail("digits expected in the exponent");
    }
    out->text = m_text.substr(start, m_pos - start);
    out->number = std::strtod(out->text.c_str(), nullptr);
    return true;
  }

  static void AppendUtf8(uint32_t code, std::string* out) {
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

  bool ParseHex4(uint32_t* unit) {
    if (m_pos + 4 > m_text.size()) return Fail("short \\u escape");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_text[m_pos++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return Fail("bad \\u escape");
      }
    }
    *unit = value;
    return true;
  }

  bool ParseString(std::string* out) {
    ++m_pos;  // the opening quote
    for (;;) {
      if (m_pos >= m_text.size()) return Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(m_text[m_pos++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (m_pos >= m_text.size()) return Fail("unterminated escape");
      const char escape = m_text[m_pos++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out->push_back(escape);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t unit = 0;
          if (!ParseHex4(&unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF && m_text.compare(m_pos, 2, "\\u") == 0) {
            const size_t mark = m_pos;
            m_pos += 2;
            uint32_t low = 0;
            if (!ParseHex4(&low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
              break;
            }
            m_pos = mark;
          }
          AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit, out);
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
  }

  const std::string& m_text;
  size_t m_pos = 0;
  std::string m_error;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& key) const {
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
  return Parser(text).ParseDocument(out, error);
}

}  // namespace provider_test
