// ExactInt32: which fetched values are exact 32-bit integers.
#include "db/ExactValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

// The type tag says which member of the VARIANT's union is valid, so these helpers always set the
// two together.
VARIANT Double(double number) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_R8;
  V_R8(&value) = number;
  return value;
}

VARIANT Float(float number) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_R4;
  V_R4(&value) = number;
  return value;
}

// Takes the raw stored number: currency is an integer scaled by 10,000, so 20480000 stands for
// 2048 and 20480100 for 2048.01.
VARIANT Currency(int64_t tenThousandths) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_CY;
  V_CY(&value).int64 = tenThousandths;
  return value;
}

// A decimal of magnitude hi:mid:lo (32 bits each) divided by 10^scale. The
// value overlaps the type, so the type is set last.
VARIANT Decimal(bool negative, uint32_t hi, uint32_t mid, uint32_t lo, BYTE scale) {
  VARIANT value;
  VariantInit(&value);
  DECIMAL& number = V_DECIMAL(&value);
  number.scale = scale;
  // The sign is kept apart from the unsigned magnitude, which is why a negative zero can be built.
  number.sign = negative ? DECIMAL_NEG : 0;
  number.Hi32 = hi;
  number.Mid32 = mid;
  number.Lo32 = lo;
  V_VT(&value) = VT_DECIMAL;
  return value;
}

// A whole number of days is still a date.
VARIANT Date(double days) {
  // VT_DATE stores its days as a double, so only the tag has to change. The number stays whole and
  // in range, and a refusal can come from the type alone.
  VARIANT value = Double(days);
  V_VT(&value) = VT_DATE;
  return value;
}

// Writes the widest integer member; on a little-endian machine narrower ones such as the 16-bit
// boolean share its low bytes and read the same small value.
VARIANT OfType(VARTYPE type, int64_t bits) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = type;
  value.llVal = bits;
  return value;
}

// One fetched value and the verdict on it; for refused values, expected is a placeholder the test
// does not read.
struct ExactIntCase {
  const char* name;
  VARIANT value;
  bool exact;
  int32_t expected;  // when exact
  friend void PrintTo(const ExactIntCase& c, std::ostream* os) { *os << c.name; }
};

class ExactInt32Test : public ::testing::TestWithParam<ExactIntCase> {};

TEST_P(ExactInt32Test, TakesWholeNumbersInRangeOnly) {
  const ExactIntCase& c = GetParam();
  // A number no case expects, so any write to the output shows, even after a refusal.
  int32_t out = 12345;
  ASSERT_EQ(ExactInt32(&c.value, &out), c.exact);
  EXPECT_EQ(out, c.exact ? c.expected : 12345);  // a refusal leaves *out untouched
}

// A double holds both limits exactly, so the tests can sit right on them. One past kMax is
// computed in int64_t, since int32_t would overflow.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, ExactInt32Test,
    ::testing::Values(
        // Integers and yes/no, as before.
        ExactIntCase{"I8InRange", OfType(VT_I8, -7), true, -7},
        ExactIntCase{"I8OutOfRange", OfType(VT_I8, int64_t{kMax} + 1), false, 0},
        ExactIntCase{"BoolTrue", OfType(VT_BOOL, VARIANT_TRUE), true, -1},
        // Floating point: whole numbers only.
        ExactIntCase{"WholeDouble", Double(2048.0), true, 2048},
        ExactIntCase{"NegativeZero", Double(-0.0), true, 0},
        ExactIntCase{"DoubleAtTheLimits", Double(kMin), true, kMin},
        ExactIntCase{"DoubleAtTheTop", Double(kMax), true, kMax},
        ExactIntCase{"DoubleAboveTheTop", Double(2147483648.0), false, 0},
        ExactIntCase{"DoubleBelowTheBottom", Double(-2147483649.0), false, 0},
        ExactIntCase{"FractionalDouble", Double(2048.5), false, 0},
        ExactIntCase{"TinyFraction", Double(1.0 + 1e-15), false, 0},
        ExactIntCase{"NaN", Double(kNaN), false, 0},
        ExactIntCase{"Infinity", Double(-kInfinity), false, 0},
        ExactIntCase{"WholeFloat", Float(-300.0f), true, -300},
        ExactIntCase{"FractionalFloat", Float(0.25f), false, 0},
        ExactIntCase{"FloatAboveTheTop", Float(4294967296.0f), false, 0},
        // Currency: ten-thousandths that make whole units.
        ExactIntCase{"WholeCurrency", Currency(-20480000), true, -2048},
        ExactIntCase{"CurrencyWithCents", Currency(20480100), false, 0},
        ExactIntCase{"CurrencyAtTheBottom", Currency(int64_t{kMin} * 10000), true, kMin},
        ExactIntCase{"CurrencyAboveTheTop", Currency((int64_t{kMax} + 1) * 10000), false, 0},
        // Decimals: the scale applied, then whole and in range.
        ExactIntCase{"WholeDecimal", Decimal(false, 0, 0, 2048, 0), true, 2048},
        ExactIntCase{"ScaledWholeDecimal", Decimal(true, 0, 0, 204800, 2), true, -2048},
        ExactIntCase{"DecimalWithAFraction", Decimal(false, 0, 0, 204801, 2), false, 0},
        ExactIntCase{"DecimalAtTheBottom", Decimal(true, 0, 0, 0x80000000u, 0), true, kMin},
        ExactIntCase{"DecimalAboveTheTop", Decimal(false, 0, 0, 0x80000000u, 0), false, 0},
        ExactIntCase{"DecimalInTheHighLimbs", Decimal(false, 0, 1, 0, 0), false, 0},
        // 10^20 * 7 at scale 20: the high limbs divide away.
        ExactIntCase{"LargeMagnitudeScaledDown", Decimal(false, 0x25, 0xF273933Du, 0xB5700000u, 20),
                     true, 7},
        ExactIntCase{"NegativeZeroDecimal", Decimal(true, 0, 0, 0, 5), true, 0},
        ExactIntCase{"ScaleAbove28", Decimal(false, 0, 0, 0, 29), false, 0},
        // Types that are no number.
        ExactIntCase{"WholeDate", Date(45000.0), false, 0},
        ExactIntCase{"Null", OfType(VT_NULL, 0), false, 0},
        ExactIntCase{"Empty", OfType(VT_EMPTY, 0), false, 0}),
    [](const ::testing::TestParamInfo<ExactIntCase>& info) { return info.param.name; });

// Text that reads as a number is text.
TEST(ExactInt32, TextIsNoNumber) {
  // Automation's own conversion would turn this string into 2048, so the refusal has to rest on
  // the type and not on whether a conversion succeeds.
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocString(u"2048");
  int32_t out = 0;
  EXPECT_FALSE(ExactInt32(&value, &out));
  // The VARIANT owns the allocated string, and clearing it frees the string.
  VariantClear(&value);
}

}  // namespace
