#include "tools/jetdump/VariantJson.h"

#include <cmath>
#include <cstdio>

#include "tools/jetdump/JsonOutput.h"

namespace jetdump {

namespace {

constexpr double kFirstDay = -657434.0;  // 0100-01-01
constexpr double kLastDay = 2958465.0;   // 9999-12-31
constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr int64_t kUnixDayOfOleZero = -25569;  // 1899-12-30

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

void AppendTyped(const char* key, const std::string& text, std::string* out) {
  out->append("{\"");
  out->append(key);
  out->append("\":\"");
  out->append(text);
  out->append("\"}");
}

void AppendBinary(const SAFEARRAY* array, std::string* out) {
  if (array == nullptr || array->cDims != 1 || array->cbElements != 1) {
    out->append("{\"binary\":null}");
    return;
  }
  AppendTyped("binary",
              Base64(static_cast<const uint8_t*>(array->pvData), array->rgsabound[0].cElements),
              out);
}

}  // namespace

bool FormatOleDate(double date, std::string* text) {
  if (!std::isfinite(date) || date <= kFirstDay - 1.0 || date >= kLastDay + 1.0) return false;
  int64_t day = static_cast<int64_t>(std::trunc(date));
  int64_t milliseconds =
      std::llround(std::fabs(date - static_cast<double>(day)) * kMillisecondsPerDay);
  if (milliseconds >= kMillisecondsPerDay) {
    milliseconds -= kMillisecondsPerDay;
    ++day;
  }
  int64_t year = 0;
  unsigned month = 0;
  unsigned dayOfMonth = 0;
  CivilFromDays(day + kUnixDayOfOleZero, &year, &month, &dayOfMonth);
  if (year < 100 || year > 9999) return false;
  const int64_t seconds = milliseconds / 1000;
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(year),
                month, dayOfMonth, static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  *text = buffer;
  if (milliseconds % 1000 != 0) {
    std::snprintf(buffer, sizeof(buffer), ".%03d", static_cast<int>(milliseconds % 1000));
    text->append(buffer);
  }
  return true;
}

std::string FormatCurrency(int64_t amount) {
  const uint64_t magnitude =
      amount < 0 ? ~static_cast<uint64_t>(amount) + 1 : static_cast<uint64_t>(amount);
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%s%llu.%04llu", amount < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000),
                static_cast<unsigned long long>(magnitude % 10000));
  return buffer;
}

std::string FormatDecimal(const DECIMAL& value) {
  // The 96-bit magnitude, most significant word first; divided by 10 until zero.
  uint32_t words[3] = {value.Hi32, value.Mid32, value.Lo32};
  std::string digits;
  for (;;) {
    uint64_t remainder = 0;
    bool zero = true;
    for (uint32_t& word : words) {
      const uint64_t current = (remainder << 32) | word;
      word = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
      if (word != 0) zero = false;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    if (zero) break;
  }
  const size_t scale = value.scale;
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
  const bool isZero = value.Hi32 == 0 && value.Mid32 == 0 && value.Lo32 == 0;
  if ((value.sign & DECIMAL_NEG) != 0 && !isZero) digits.insert(0, 1, '-');
  return digits;
}

std::string Base64(const uint8_t* bytes, size_t length) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                           static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    text.push_back(kAlphabet[group >> 18]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(kAlphabet[(group >> 6) & 0x3F]);
    text.push_back(kAlphabet[group & 0x3F]);
  }
  if (i < length) {
    const bool two = i + 1 < length;
    const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                           (two ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0);
    text.push_back(kAlphabet[group >> 18]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(two ? kAlphabet[(group >> 6) & 0x3F] : '=');
    text.push_back('=');
  }
  return text;
}

void AppendVariantJson(const VARIANT& value, std::string* out) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      out->append("null");
      return;
    case VT_BOOL:
      out->append(value.boolVal != VARIANT_FALSE ? "true" : "false");
      return;
    case VT_UI1:
      out->append(std::to_string(value.bVal));
      return;
    case VT_I2:
      out->append(std::to_string(value.iVal));
      return;
    case VT_I4:
      out->append(std::to_string(value.lVal));
      return;
    case VT_R4:
      out->append(JsonFloat(value.fltVal));
      return;
    case VT_R8:
      out->append(JsonDouble(value.dblVal));
      return;
    case VT_BSTR:
      static_assert(sizeof(OLECHAR) == sizeof(char16_t), "OLECHAR is one UTF-16 unit");
      AppendJsonString(value.bstrVal == nullptr
                           ? std::u16string_view()
                           : std::u16string_view(reinterpret_cast<const char16_t*>(value.bstrVal),
                                                 SysStringLen(value.bstrVal)),
                       out);
      return;
    case VT_DATE: {
      std::string text;
      if (FormatOleDate(value.date, &text)) {
        AppendTyped("date", text, out);
      } else {
        out->append("{\"days\":");
        out->append(JsonDouble(value.date));
        out->push_back('}');
      }
      return;
    }
    case VT_CY:
      AppendTyped("currency", FormatCurrency(value.cyVal.int64), out);
      return;
    case VT_DECIMAL:
      AppendTyped("decimal", FormatDecimal(value.decVal), out);
      return;
    case VT_ARRAY | VT_UI1:
      AppendBinary(value.parray, out);
      return;
    default:
      out->append("{\"vartype\":");
      out->append(std::to_string(value.vt));
      out->push_back('}');
      return;
  }
}

}  // namespace jetdump
