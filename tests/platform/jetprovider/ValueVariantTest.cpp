// Column values as the provider hands them out in VARIANTs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/jetprovider/AdoInterfaces.h"
#include "platform/jetprovider/CellVariant.h"

namespace {

using jetprovider::ValueToVariant;
using Kind = jet::Value::Kind;

// Runs ValueToVariant on hand-built jet values and checks the VARIANT type, the payload and the
// HRESULT that come out. Integer, Real and Bytes each set the kind and one payload member, while
// the text test fills its value directly. Converted then makes the conversion into a VARIANT full
// of junk and clears it in its destructor, so a BSTR or an array has to be read while the
// Converted object is alive.
jet::Value Integer(Kind kind, int64_t integer) {
  jet::Value value;
  value.kind = kind;
  value.integer = integer;
  return value;
}
jet::Value Real(Kind kind, double real) {
  jet::Value value;
  value.kind = kind;
  value.real = real;
  return value;
}
jet::Value Bytes(Kind kind, std::vector<uint8_t> bytes) {
  jet::Value value;
  value.kind = kind;
  value.bytes = std::move(bytes);
  return value;
}

class Converted {
 public:
  explicit Converted(const jet::Value& value, uint8_t scale = 0) {
    // The scale reaches ValueToVariant through the column, not the value, so it is set before the
    // call.
    column_.scale = scale;
    // The fill makes vt 0x5A5A, which no test expects. A zeroed VARIANT would already read as
    // VT_EMPTY (0) and hide a conversion that wrote nothing.
    std::memset(&variant_, 0x5A, sizeof(variant_));  // out is overwritten, not cleared
    result_ = ValueToVariant(value, column_, &variant_);
  }
  // VariantClear acts on vt, so even a failed conversion must have replaced the junk type by now.
  ~Converted() { VariantClear(&variant_); }
  HRESULT result() const { return result_; }
  const VARIANT& variant() const { return variant_; }

 private:
  jet::Column column_;
  VARIANT variant_;
  HRESULT result_;
};

TEST(ValueToVariant, ScalarsTakeAdoTypes) {
  struct Case {
    jet::Value value;
    VARTYPE type;
  };
  // A default-constructed value is the null one. The smallest int32 is written as a subtraction
  // because 2147483648 does not fit an int before the minus applies.
  const Case cases[] = {
      {jet::Value(), VT_NULL},
      {Integer(Kind::kBoolean, 1), VT_BOOL},
      {Integer(Kind::kByte, 200), VT_UI1},
      {Integer(Kind::kInt16, -5), VT_I2},
      {Integer(Kind::kInt32, -2147483647 - 1), VT_I4},
      {Integer(Kind::kCurrency, -35000), VT_CY},
      {Real(Kind::kFloat, 1.5), VT_R4},
      {Real(Kind::kDouble, 444.555), VT_R8},
      {Real(Kind::kDateTime, -1.1), VT_DATE},
  };
  for (const Case& c : cases) {
    Converted converted(c.value);
    ASSERT_EQ(converted.result(), S_OK);
    EXPECT_EQ(converted.variant().vt, c.type);
  }
  // VARIANT_TRUE is -1, so the integer 1 passed straight through would fail here.
  EXPECT_EQ(Converted(Integer(Kind::kBoolean, 1)).variant().boolVal, VARIANT_TRUE);
  EXPECT_EQ(Converted(Integer(Kind::kBoolean, 0)).variant().boolVal, VARIANT_FALSE);
  EXPECT_EQ(Converted(Integer(Kind::kByte, 200)).variant().bVal, 200);
  EXPECT_EQ(Converted(Integer(Kind::kInt16, -5)).variant().iVal, -5);
  EXPECT_EQ(Converted(Integer(Kind::kInt32, -2147483647 - 1)).variant().lVal, -2147483647 - 1);
  // CY counts ten-thousandths: -35000 is -3.5, and the integer goes over unscaled.
  EXPECT_EQ(Converted(Integer(Kind::kCurrency, -35000)).variant().cyVal.int64, -35000);
  EXPECT_EQ(Converted(Real(Kind::kFloat, 1.5)).variant().fltVal, 1.5f);
  EXPECT_EQ(Converted(Real(Kind::kDouble, 444.555)).variant().dblVal, 444.555);
  EXPECT_EQ(Converted(Real(Kind::kDateTime, -1.1)).variant().date, -1.1);
}

TEST(ValueToVariant, TextKeepsEveryUnit) {
  for (const std::u16string& text :
       {std::u16string(), std::u16string(u"a\0b", 3),
        std::u16string(u"\U0001F600 \u041C\u0438\u0440"), std::u16string(100000, u'x')}) {
    jet::Value value;
    value.kind = Kind::kText;
    value.text = text;
    Converted converted(value);
    ASSERT_EQ(converted.result(), S_OK);
    ASSERT_EQ(converted.variant().vt, VT_BSTR);
    ASSERT_NE(converted.variant().bstrVal, nullptr);  // an empty text is not NULL
    // The length comes from SysStringLen because reading up to the first NUL would turn "a\0b"
    // into "a".
    EXPECT_EQ(
        std::u16string(converted.variant().bstrVal, SysStringLen(converted.variant().bstrVal)),
        text);
  }
}

TEST(ValueToVariant, BinaryIsAByteArray) {
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>(), std::vector<uint8_t>{0, 1, 0, 0xFF}}) {
    Converted converted(Bytes(Kind::kBinary, bytes));
    ASSERT_EQ(converted.result(), S_OK);
    ASSERT_EQ(converted.variant().vt, VT_ARRAY | VT_UI1);
    SAFEARRAY* array = converted.variant().parray;
    LONG lower = -1;
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    // The upper bound is the last index, so an empty array has -1 and a count of 0; the four-byte
    // case has 3.
    ASSERT_EQ(upper + 1, static_cast<LONG>(bytes.size()));
    const uint8_t* data = static_cast<const uint8_t*>(array->pvData);
    EXPECT_EQ(std::vector<uint8_t>(data, data + bytes.size()), bytes);
  }
}

TEST(ValueToVariant, GuidIsTextWithItsFirstThreeFieldsLittleEndian) {
  std::vector<uint8_t> bytes;
  // Bytes 1 to 15 show where each one lands: 01 02 03 04 prints as 04030201, while the last eight
  // stay in order. The closing 0xAB checks that hex letters are upper case.
  for (uint8_t i = 1; i <= 16; ++i) bytes.push_back(i == 16 ? 0xAB : i);
  Converted converted(Bytes(Kind::kGuid, bytes));
  ASSERT_EQ(converted.result(), S_OK);
  ASSERT_EQ(converted.variant().vt, VT_BSTR);
  EXPECT_EQ(std::u16string(converted.variant().bstrVal), u"{04030201-0605-0807-090A-0B0C0D0E0FAB}");
}

TEST(ValueToVariant, NumericIsADecimalWithTheColumnScale) {
  // Sign byte, then four 32-bit little-endian words, the most significant first.
  std::vector<uint8_t> bytes = {0x80, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0x1A, 0xF2, 0x10, 0};
  Converted converted(Bytes(Kind::kNumeric, bytes), 3);
  ASSERT_EQ(converted.result(), S_OK);
  ASSERT_EQ(converted.variant().vt, VT_DECIMAL);
  const DECIMAL& decimal = converted.variant().decVal;
  EXPECT_EQ(decimal.sign, DECIMAL_NEG);
  EXPECT_EQ(decimal.scale, 3);
  EXPECT_EQ(decimal.Hi32, 3u);
  EXPECT_EQ(decimal.Mid32, 2u);
  EXPECT_EQ(decimal.Lo32, 0x0010F21Au);  // 1110554: -1110.554 with the rest zero
}

TEST(ValueToVariant, ValuesNoVariantHoldsFailAndLeaveItEmpty) {
  struct Case {
    jet::Value value;
    uint8_t scale;
    HRESULT result;
  };
  std::vector<uint8_t> wide(17, 0);
  // This is the low byte of that word, so the number is 2^96, the first one too large for a
  // DECIMAL.
  wide[1] = 1;  // the most significant word: beyond 96 bits
  // The first two values are one byte short of the 16 of a GUID and the 17 of a numeric. The last
  // is zero, yet fails because a DECIMAL scale ends at 28.
  const Case cases[] = {
      {Bytes(Kind::kGuid, std::vector<uint8_t>(15, 1)), 0, DISP_E_BADVARTYPE},
      {Bytes(Kind::kNumeric, std::vector<uint8_t>(16, 0)), 0, DISP_E_BADVARTYPE},
      {Bytes(Kind::kNumeric, wide), 0, DISP_E_OVERFLOW},
      {Bytes(Kind::kNumeric, std::vector<uint8_t>(17, 0)), 29, DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    Converted converted(c.value, c.scale);
    EXPECT_EQ(converted.result(), c.result);
    EXPECT_EQ(converted.variant().vt, VT_EMPTY);
  }
}

}  // namespace
