/*
 * Turns decoded column values into the VARIANTs a caller receives and maps column types to ADO
 * field types. ValueToVariant copies scalars directly and leaves text, bytes, GUIDs and numerics
 * to the Store helpers, which set vt only once their data is complete. The caller owns the BSTR or
 * array handed out. FieldTypeOf goes by the column's type alone, so a change to one mapping needs
 * the matching change in the other.
 */
#include "platform/jetprovider/CellVariant.h"

#include <cstring>

namespace jetprovider {

namespace {

constexpr size_t kGuidBytes = 16;
constexpr size_t kNumericBytes = 17;
// The largest scale a DECIMAL can carry.
constexpr BYTE kMaxDecimalScale = 28;

// Assembles the word byte by byte, so neither alignment nor the machine's byte order matters.
uint32_t ReadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

HRESULT StoreText(const std::u16string& text, VARIANT* out) {
  static const OLECHAR kEmpty[] = {0};
  BSTR copy =
      SysAllocStringLen(text.empty() ? kEmpty : text.data(), static_cast<UINT>(text.size()));
  // Empty text still gives an allocated BSTR of length 0, so null here means that memory ran out.
  if (copy == nullptr) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = copy;
  return S_OK;
}

HRESULT StoreBytes(const std::vector<uint8_t>& bytes, VARIANT* out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    // The array is not yet in `out`, so it must be freed here or it would leak.
    SafeArrayDestroy(array);
    return E_OUTOFMEMORY;
  }
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  // Releases the lock taken by SafeArrayAccessData; a locked array could not be destroyed by its
  // later owner.
  SafeArrayUnaccessData(array);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return S_OK;
}

HRESULT StoreGuid(const std::vector<uint8_t>& bytes, VARIANT* out) {
  if (bytes.size() != kGuidBytes) return DISP_E_BADVARTYPE;
  static const char16_t kHex[] = u"0123456789ABCDEF";
  // {Data1 LE}-{Data2 LE}-{Data3 LE}-{2 bytes}-{6 bytes}, the last 8 as stored.
  static const int kOrder[kGuidBytes] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::u16string text = u"{";
  // i counts bytes in printed order, so the dashes fall before printed bytes 4, 6, 8 and 10.
  // kOrder undoes the little-endian storage of the first three groups: stored 78 56 34 12 prints
  // as 12345678.
  for (size_t i = 0; i < kGuidBytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back(u'-');
    const uint8_t byte = bytes[kOrder[i]];
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  text.push_back(u'}');
  return StoreText(text, out);
}

// Stored: a sign byte (0x80 negative), then the magnitude as four 32-bit
// little-endian words, the most significant first.
HRESULT StoreNumeric(const std::vector<uint8_t>& bytes, BYTE scale, VARIANT* out) {
  // One sign byte and four words of 4 bytes make the 17 expected.
  if (bytes.size() != kNumericBytes) return DISP_E_BADVARTYPE;
  // A DECIMAL has 96 bits of magnitude, so the most significant of the four stored words must be
  // zero.
  if (scale > kMaxDecimalScale || ReadLe32(&bytes[1]) != 0) return DISP_E_OVERFLOW;
  DECIMAL decimal;
  std::memset(&decimal, 0, sizeof(decimal));
  decimal.scale = scale;
  decimal.sign = (bytes[0] & 0x80) != 0 ? DECIMAL_NEG : 0;
  // The remaining words follow in descending order. With scale 2 and a last word stored as 39 30
  // 00 00, Lo32 is 12345 and the value reads 123.45 when the other words are zero.
  decimal.Hi32 = ReadLe32(&bytes[5]);
  decimal.Mid32 = ReadLe32(&bytes[9]);
  decimal.Lo32 = ReadLe32(&bytes[13]);
  out->decVal = decimal;
  out->vt = VT_DECIMAL;  // after the value: vt overlaps DECIMAL's first member
  return S_OK;
}

}  // namespace

HRESULT ValueToVariant(const jet::Value& value, const jet::Column& column, VARIANT* out) {
  VariantInit(out);
  HRESULT result = S_OK;
  using Kind = jet::Value::Kind;
  switch (value.kind) {
    case Kind::kNull:
      out->vt = VT_NULL;
      break;
    case Kind::kBoolean:
      out->vt = VT_BOOL;
      // VARIANT_TRUE is -1, so the stored 1 has to be mapped, not copied.
      out->boolVal = value.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case Kind::kByte:
      out->vt = VT_UI1;
      out->bVal = static_cast<BYTE>(value.integer);
      break;
    case Kind::kInt16:
      out->vt = VT_I2;
      out->iVal = static_cast<SHORT>(value.integer);
      break;
    case Kind::kInt32:
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(value.integer);
      break;
    case Kind::kCurrency:
      out->vt = VT_CY;
      // CY is an integer counting ten-thousandths, and the stored integer is passed on unscaled:
      // 125000 stands for 12.5.
      out->cyVal.int64 = value.integer;
      break;
    case Kind::kFloat:
      out->vt = VT_R4;
      out->fltVal = static_cast<FLOAT>(value.real);
      break;
    case Kind::kDouble:
      out->vt = VT_R8;
      out->dblVal = value.real;
      break;
    case Kind::kDateTime:
      out->vt = VT_DATE;
      out->date = value.real;
      break;
    case Kind::kText:
      result = StoreText(value.text, out);
      break;
    case Kind::kBinary:
      result = StoreBytes(value.bytes, out);
      break;
    case Kind::kGuid:
      result = StoreGuid(value.bytes, out);
      break;
    case Kind::kNumeric:
      // The scale comes from the column, since the stored bytes hold only sign and magnitude.
      result = StoreNumeric(value.bytes, column.scale, out);
      break;
    default:
      result = DISP_E_BADVARTYPE;
      break;
  }
  // Nothing leaks through this reset, because a failing helper has already freed what it
  // allocated.
  if (FAILED(result)) VariantInit(out);
  return result;
}

DataTypeEnum FieldTypeOf(const jet::Column& column) {
  using Type = jet::ColumnType;
  switch (static_cast<Type>(column.type)) {
    case Type::kBoolean:
      return adBoolean;
    case Type::kByte:
      return adUnsignedTinyInt;
    case Type::kInt16:
      return adSmallInt;
    case Type::kInt32:
      return adInteger;
    case Type::kCurrency:
      return adCurrency;
    case Type::kFloat:
      return adSingle;
    case Type::kDouble:
      return adDouble;
    case Type::kDateTime:
      return adDate;
    case Type::kText:
      return adVarWChar;
    case Type::kMemo:
      return adLongVarWChar;
    case Type::kBinary:
      return adVarBinary;
    case Type::kGuid:
      return adGUID;
    case Type::kNumeric:
      return adNumeric;
    // OLE leaves the switch for the final return, which also serves type numbers that match no
    // case.
    case Type::kOle:
      break;
  }
  return adLongVarBinary;
}

}  // namespace jetprovider
