#include "db/ExactValue.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

bool InInt32Range(int64_t number) {
  return number >= std::numeric_limits<int32_t>::min() &&
         number <= std::numeric_limits<int32_t>::max();
}

// A floating-point value that is a whole number within 32 signed bits.
bool IntegralDouble(double number, int64_t* out) {
  if (!std::isfinite(number) || number != std::trunc(number)) return false;
  if (number < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      number > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  *out = static_cast<int64_t>(number);
  return true;
}

// A currency amount (ten-thousandths) that is a whole number.
bool IntegralCurrency(const CY& amount, int64_t* out) {
  if (amount.int64 % 10000 != 0) return false;
  *out = amount.int64 / 10000;
  return true;
}

// A decimal whose value, its scale applied, is a whole number within 32
// signed bits. The 96-bit magnitude is divided by ten once per scale step in
// three 32-bit limbs, which needs no wider type than 64 bits.
bool IntegralDecimal(const DECIMAL& value, int64_t* out) {
  constexpr BYTE kMostScale = 28;  // a larger scale is no valid decimal
  if (value.scale > kMostScale || (value.sign & ~DECIMAL_NEG) != 0) return false;
  uint32_t limbs[3] = {static_cast<uint32_t>(value.Hi32), static_cast<uint32_t>(value.Mid32),
                       static_cast<uint32_t>(value.Lo32)};
  for (BYTE step = 0; step < value.scale; ++step) {
    uint64_t remainder = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t part = (remainder << 32) | limb;
      limb = static_cast<uint32_t>(part / 10);
      remainder = part % 10;
    }
    if (remainder != 0) return false;  // a fraction
  }
  if (limbs[0] != 0 || limbs[1] != 0) return false;
  const int64_t magnitude = limbs[2];
  *out = (value.sign & DECIMAL_NEG) != 0 ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool ExactInt32(const VARIANT* value, int32_t* out) {
  int64_t number = 0;
  switch (V_VT(value)) {
    case VT_I1:
      number = value->cVal;  // NOLINT(bugprone-signed-char-misuse): VT_I1 is a signed byte
      break;
    case VT_I2:
      number = value->iVal;
      break;
    case VT_I4:
      number = value->lVal;
      break;
    case VT_I8:
      number = value->llVal;
      break;
    case VT_UI1:
      number = value->bVal;
      break;
    case VT_UI2:
      number = value->uiVal;
      break;
    case VT_UI4:
      number = value->ulVal;
      break;
    case VT_UI8:
      if (value->ullVal > static_cast<ULONGLONG>(std::numeric_limits<int32_t>::max())) return false;
      number = static_cast<int64_t>(value->ullVal);
      break;
    case VT_BOOL:
      number = value->boolVal == VARIANT_FALSE ? 0 : -1;
      break;
    case VT_R4:
      if (!IntegralDouble(static_cast<double>(value->fltVal), &number)) return false;
      break;
    case VT_R8:
      if (!IntegralDouble(value->dblVal, &number)) return false;
      break;
    case VT_CY:
      if (!IntegralCurrency(value->cyVal, &number)) return false;
      break;
    case VT_DECIMAL:
      if (!IntegralDecimal(value->decVal, &number)) return false;
      break;
    default:
      return false;
  }
  if (!InInt32Range(number)) return false;
  *out = static_cast<int32_t>(number);
  return true;
}

bool ByteArrayLength(VARIANT* value, size_t* length) {
  if (V_VT(value) != (VT_ARRAY | VT_UI1)) return false;
  SAFEARRAY* array = V_ARRAY(value);
  if (array == nullptr || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) {
    return false;
  }
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return false;
  }
  const int64_t count = static_cast<int64_t>(upper) - static_cast<int64_t>(lower) + 1;
  if (count < 0) return false;
  *length = static_cast<size_t>(count);
  return true;
}

bool ExactBytes(VARIANT* value, std::string* out) {
  size_t count = 0;
  if (!ByteArrayLength(value, &count)) return false;
  SAFEARRAY* array = V_ARRAY(value);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  std::string bytes;
  try {
    if (count > 0) bytes.assign(static_cast<const char*>(data), count);
  } catch (...) {
    SafeArrayUnaccessData(array);
    throw;
  }
  if (FAILED(SafeArrayUnaccessData(array))) return false;
  *out = std::move(bytes);
  return true;
}
