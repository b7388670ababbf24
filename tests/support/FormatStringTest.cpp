/*
 * Checks printf-style formatting into a std::string together with the length estimate made
 * beforehand. Measure runs both on the same arguments, and the table tests go through it: one
 * compares the text and requires the estimate to cover it, the other pins exact estimates. The
 * remaining tests call FormatString directly, for reuse of a filled string, very long output and
 * rejected input.
 */
#include "support/FormatString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

// The formatted text and the estimate the string was sized by, for one call.
struct Outcome {
  std::string text;
  uint64_t estimate;
};

// Variadic like the functions it measures, so a case reads like an ordinary printf call.
Outcome Measure(const char* format, ...) {
  Outcome outcome;
  va_list arguments;
  va_start(arguments, format);
  outcome.estimate = EstimateFormattedLength(format, arguments);
  va_end(arguments);
  // The estimate has consumed the argument list, so it is started afresh; formatting from the used
  // list would be undefined.
  va_start(arguments, format);
  FormatStringV(outcome.text, format, arguments);
  va_end(arguments);
  return outcome;
}

struct FormatCase {
  const char* name;
  // Deferred, so that the call runs inside the loop under the trace naming its case.
  std::function<Outcome()> call;
  std::string expected;
  bool estimateCoversOutput;  // false where the estimate is known to fall short
};

// The lambda captures nothing, so the arguments must be literals, constants or names from
// namespace scope.
#define FORMAT_CASE(name, expected, ...)                      \
  FormatCase {                                                \
    name, [] { return Measure(__VA_ARGS__); }, expected, true \
  }
// For a conversion whose estimate may be below the output: the text is still compared, the bound
// is not.
#define SHORT_ESTIMATE_CASE(name, expected, ...)               \
  FormatCase {                                                 \
    name, [] { return Measure(__VA_ARGS__); }, expected, false \
  }

// Needs more than 32 bits, so a conversion that took only four bytes of it would print a wrong
// number.
const int64_t kBig = 1234567890123LL;

TEST(FormatString, FormatsLikePrintfWithinTheEstimate) {
  // Some results follow from printf's finer rules. In "%20.31d" the precision exceeds the width,
  // so 42 gets 29 leading zeros and no spaces. A negative star width means left-justified, so -6
  // gives 42 and four spaces, while a negative star precision counts as none. A %c given 0 ends
  // the text there, which drops "after".
  const std::vector<FormatCase> cases = {
    FORMAT_CASE("empty", "", ""),
    FORMAT_CASE("percent", "%", "%%"),
    FORMAT_CASE("null_string", "(null)", "%s", static_cast<const char*>(nullptr)),
    FORMAT_CASE("empty_string", "", "%s", ""),
    FORMAT_CASE("precision_cuts", "ab", "%.2s", "abcdef"),
    FORMAT_CASE("width_pads", "       abc", "%10s", "abc"),
    FORMAT_CASE("left_justified", "abc       ", "%-10s", "abc"),
    FORMAT_CASE("alternate_hex", "0xff", "%#x", 255),
    FORMAT_CASE("width_and_precision", "0000000000000000000000000000042", "%20.31d", 42),
    FORMAT_CASE("fixed_point", " 3.14", "%5.2f", 3.14159),
    FORMAT_CASE("large_fixed_point", "10000000000000000000000.0", "%.1f", 1e22),
    FORMAT_CASE("exponent_upper", "1.500000E+00", "%E", 1.5),
    FORMAT_CASE("star_width", "   42", "%*d", 5, 42),
    FORMAT_CASE("negative_star_width", "42    |", "%*d|", -6, 42),
    FORMAT_CASE("star_precision", "abc", "%.*s", 3, "abcdef"),
    FORMAT_CASE("negative_star_precision", "abcdef", "%.*s", -1, "abcdef"),
    FORMAT_CASE("i64_then_string", "1234567890123 abc", "%I64d %s", kBig, "abc"),
    FORMAT_CASE("ll_then_string", "-1234567890123 abc", "%lld %s", -kBig, "abc"),
    FORMAT_CASE("nul_character_cuts", "before", "before%cafter", 0),
    FORMAT_CASE("critical_section_trace", "0xABCDEF|CCriticalSection::Enter|enter",
                "0x%X|CCriticalSection::Enter|enter", 0xABCDEFu),
    FORMAT_CASE("trace_line", "[log]-[2009-05-06 14:03:09]-[40]-[0x00000000]-[hello]\n",
                "[%s]-[%04d-%02d-%02d %02d:%02d:%02d]-[%d]-[0x%08X]-[%s]\n", "log", 2009, 5, 6, 14,
                3, 9, 40, 0u, "hello"),
#if !defined(_WIN32)
    // The C library's formatter rejects a format that ends inside a conversion.
    FORMAT_CASE("ends_inside_a_conversion", "", "x%-08"),
    // Conversions the estimate does not know: the string grows to fit.
    SHORT_ESTIMATE_CASE("quad_prefix", "-1234567890123", "%qd", -kBig),
#endif
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = c.call();
    EXPECT_EQ(outcome.text, c.expected);
    if (c.estimateCoversOutput) {
      // A bound, not an equality: "%5.2f" is estimated at 10, yet its text here has 5 characters.
      EXPECT_GE(outcome.estimate, outcome.text.size());
    }
  }
}

TEST(FormatString, EstimatesAsDocumented) {
  struct EstimateCase {
    const char* name;
    std::function<Outcome()> call;
    uint64_t estimate;
  };
  // Literal characters count one each, and a plain integer conversion counts 32 or its width if
  // larger: "%5d" gives 32, "%40d" gives 40. A precision is added to the width, so "%20.30d" gives
  // 50. The worked example has 32 literal characters plus 32 for %X, making 64. In "%I64d%s" the
  // string adds its 8 characters to 32, which works only if the integer before it was read at its
  // full size.
  const std::vector<EstimateCase> cases = {
      {"empty", [] { return Measure(""); }, 0},
      {"percent", [] { return Measure("%%"); }, 1},
      {"null_string", [] { return Measure("%s", static_cast<const char*>(nullptr)); }, 6},
      {"empty_string", [] { return Measure("%s", ""); }, 1},
      {"precision", [] { return Measure("%.2s", "abcdef"); }, 2},
      {"width", [] { return Measure("%10s", "abc"); }, 10},
      {"left_width", [] { return Measure("%-10s", "abc"); }, 10},
      {"alternate", [] { return Measure("%#x", 1); }, 34},
      {"small_width", [] { return Measure("%5d", 1); }, 32},
      {"large_width", [] { return Measure("%40d", 1); }, 40},
      {"width_plus_precision", [] { return Measure("%20.30d", 1); }, 50},
      {"fixed_point", [] { return Measure("%5.2f", 3.14159); }, 10},
      {"exponent", [] { return Measure("%E", 1.0); }, 128},
      {"worked_example", [] { return Measure("0x%X|CCriticalSection::Enter|enter", 0xABCDEFu); },
       64},
      {"i64_takes_eight_bytes", [] { return Measure("%I64d%s", kBig, "abcdefgh"); }, 40},
      {"star_width_is_the_argument", [] { return Measure("%*d", 40, 1); }, 40},
      {"star_precision_is_the_argument", [] { return Measure("%.*s", 2, "abcdef"); }, 2},
      {"lone_percent_at_end", [] { return Measure("ab%"); }, 2},
  };
  for (const EstimateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call().estimate, c.estimate);
  }
}

// The old content is longer than the new, so leftovers would show. A null format is accepted and
// empties the string.
TEST(FormatString, ReplacesWhatTheStringHeld) {
  std::string output(500, 'x');
  FormatString(output, "%d", 7);
  EXPECT_EQ(output, "7");
  FormatString(output, nullptr);
  EXPECT_EQ(output, "");
}

TEST(FormatString, GivesLongOutputInFull) {
#if defined(_WIN32)
  // The formatter of the Windows build (mingw-w64) pads a field on the stack:
  // a width beyond the stack's size overflows it.
  const int width = 1200000;
#else
  // One digit padded to the full width: spaces first, the digit last, so checking both ends shows
  // that the output was neither cut nor shifted.
  const int width = 3000000;
#endif
  std::string output;
  FormatString(output, "%*d", width, 1);
  ASSERT_EQ(output.size(), static_cast<size_t>(width));
  EXPECT_EQ(output.back(), '1');
  EXPECT_EQ(output.front(), ' ');
}

// Needs a wchar_t wide enough to hold a value past Unicode's last character.
#if WCHAR_MAX >= 0x110000
TEST(FormatString, OutputTheFormatterRejectsLeavesItEmpty) {
  // A wide character no multi-byte encoding of the C locale can hold.
  const wchar_t unencodable[] = {static_cast<wchar_t>(0x110000), 0};
  // Filled beforehand, so that an empty result proves the string was cleared and not merely left
  // alone.
  std::string output = "previous";
  FormatString(output, "a%lsb", unencodable);
  EXPECT_EQ(output, "");
}
#endif

}  // namespace
