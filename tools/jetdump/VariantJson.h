#ifndef MAILMIGRATE_TOOLS_JETDUMP_VARIANTJSON_H
#define MAILMIGRATE_TOOLS_JETDUMP_VARIANTJSON_H

// Column values as typed JSON:
//   VT_NULL, VT_EMPTY   null
//   VT_BOOL             true / false
//   VT_UI1, VT_I2, VT_I4  integer
//   VT_R4, VT_R8        number (see JsonOutput.h)
//   VT_BSTR             string (every unit, NULs included)
//   VT_DATE             {"date":"YYYY-MM-DDTHH:MM:SS[.mmm]"}, or {"days":n}
//                       for a value outside years 100..9999
//   VT_CY               {"currency":"-12.3400"}
//   VT_DECIMAL          {"decimal":"-1110.554"}
//   VT_ARRAY|VT_UI1     {"binary":"<base64>"}
//   any other type      {"vartype":n}
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com.h"

namespace jetdump {

void AppendVariantJson(const VARIANT& value, std::string* out);

// An OLE date (days since 1899-12-30; for negative values the integer part
// is the day and the fraction's magnitude the time) in ISO 8601, rounded to
// the millisecond, which is shown only when not zero. False outside years
// 100..9999 and for a value that is not finite.
bool FormatOleDate(double date, std::string* text);

// The amount of a currency value (times 10,000) with four decimals.
std::string FormatCurrency(int64_t amount);

// A DECIMAL's value with `scale` decimals.
std::string FormatDecimal(const DECIMAL& value);

// Standard base64 with padding.
std::string Base64(const uint8_t* bytes, size_t length);

}  // namespace jetdump

#endif  // MAILMIGRATE_TOOLS_JETDUMP_VARIANTJSON_H
