#include "tests/platform/jetprovider/ComTestSupport.h"

#include <cstdlib>

namespace provider_test {

std::u16string Utf16(const std::string& utf8) {
  std::u16string text;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    uint32_t code = lead;
    size_t length = 1;
    if (lead >= 0xF0) {
      code = lead & 0x07;
      length = 4;
    } else if (lead >= 0xE0) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F;
      length = 2;
    }
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(code));
    }
  }
  return text;
}

std::u16string QuotedValue(const std::u16string& value) {
  std::u16string quoted = u"\"";
  for (char16_t unit : value) {
    quoted.push_back(unit);
    if (unit == u'"') quoted.push_back(u'"');
  }
  return quoted + u"\"";
}

std::u16string JetConnectionString(const std::string& path, const std::u16string& password) {
  return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + QuotedValue(Utf16(path)) +
         u";Jet OLEDB:Database Password=" + QuotedValue(password) + u";";
}

}  // namespace provider_test
