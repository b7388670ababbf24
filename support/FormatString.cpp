#include "support/FormatString.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Past this estimate the output is measured first, so that the string is never
// sized beyond what the formatter really writes.
constexpr uint64_t kMeasureAbove = 1u << 20;

// A size prefix that this platform's formatter spells otherwise.
struct Rewrite {
  size_t offset;  // of the prefix in the format
  size_t length;  // of the prefix
  const char* replacement;
};

enum class SizePrefix {
  kNone,        // none, or F or N (no effect)
  kNarrow,      // h, hh
  kWide,        // l
  k64,          // I64, ll
  k32,          // I32
  kSize,        // I, z (size_t)
  kPtrdiff,     // t
  kMax,         // j (intmax_t)
  kLongDouble,  // L
};

uint64_t Add(uint64_t total, uint64_t amount) {
  return total > UINT64_MAX - amount ? UINT64_MAX : total + amount;
}

// Reads the decimal number at `p` (0 when there are no digits), stopping at
// INT_MAX, and moves `p` past all of its digits.
int64_t ReadNumber(const char*& p) {
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < INT_MAX) value = value * 10 + (*p - '0');
  }
  return value < INT_MAX ? value : INT_MAX;
}

int64_t AtLeast(int64_t value, int64_t floor) { return value < floor ? floor : value; }

// Walks the format once, keeping a cursor on `arguments` that takes each
// argument the conversions take, and returns the upper estimate of the output
// length. Collects the size prefixes this platform spells otherwise.
uint64_t WalkFormat(const char* format, va_list arguments, std::vector<Rewrite>* rewrites) {
  va_list cursor;
  va_copy(cursor, arguments);
  uint64_t total = 0;
  const char* p = format;
  while (*p != '\0') {
    // Trail bytes of the double-byte ANSI code pages are never '%', so
    // counting byte by byte gives each double-byte character its 2.
    if (*p != '%') {
      total = Add(total, 1);
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      total = Add(total, 1);
      ++p;
      continue;
    }

    int64_t width = 0;
    int64_t precision = 0;
    bool precisionGiven = false;
    for (; *p != '\0' && std::strchr("#*-+0 ", *p) != nullptr; ++p) {
      if (*p == '#') total = Add(total, 2);
      if (*p == '*') width = va_arg(cursor, int);
    }
    if (width < 0) width = -width;  // a negative width means left-justified
    if (width == 0) width = ReadNumber(p);
    if (*p == '.') {
      precisionGiven = true;
      ++p;
      if (*p == '*') {
        precision = va_arg(cursor, int);
        if (precision < 0) {  // a negative precision counts as none
          precision = 0;
          precisionGiven = false;
        }
        ++p;
      } else {
        precision = ReadNumber(p);
      }
    }

    const char* prefixStart = p;
    SizePrefix prefix = SizePrefix::kNone;
    const char* replacement = nullptr;  // how this platform spells the prefix
    if (std::strncmp(p, "I64", 3) == 0) {
      prefix = SizePrefix::k64;
      p += 3;
      replacement = "ll";
    } else if (std::strncmp(p, "I32", 3) == 0) {
      prefix = SizePrefix::k32;
      p += 3;
      replacement = "";
    } else if (*p == 'I') {
      prefix = SizePrefix::kSize;
      ++p;
      replacement = "z";
    } else if (*p == 'h') {
      prefix = SizePrefix::kNarrow;
      p += p[1] == 'h' ? 2 : 1;
    } else if (*p == 'l') {
      prefix = p[1] == 'l' ? SizePrefix::k64 : SizePrefix::kWide;
      p += p[1] == 'l' ? 2 : 1;
    } else if (*p == 'z' || *p == 't' || *p == 'j') {
      prefix = *p == 'z' ? SizePrefix::kSize : *p == 't' ? SizePrefix::kPtrdiff : SizePrefix::kMax;
      ++p;
    } else if (*p == 'L') {
      prefix = SizePrefix::kLongDouble;
      ++p;
    } else if (*p == 'F' || *p == 'N') {
      ++p;
      replacement = "";
    }
#if defined(_WIN32)
    replacement = nullptr;  // the platform's formatter reads these prefixes itself
#endif
    if (replacement != nullptr && rewrites != nullptr) {
      rewrites->push_back(Rewrite{static_cast<size_t>(prefixStart - format),
                                  static_cast<size_t>(p - prefixStart), replacement});
    }

    const char conversion = *p;
    if (conversion == '\0') break;  // the format ends inside a conversion
    ++p;
    const bool characterPrefix = prefix == SizePrefix::kNone || prefix == SizePrefix::kNarrow ||
                                 prefix == SizePrefix::kWide || prefix == SizePrefix::kLongDouble;
    int64_t item = 0;
    switch (conversion) {
      case 'c':
      case 'C':
        (void)va_arg(cursor, int);
        if (characterPrefix) {
          item = 2;
          if (precision != 0 && item > precision) item = precision;
          item = AtLeast(item, width);
        }
        break;
      case 's':
      case 'S': {
        const bool wide =
            conversion == 's' ? prefix == SizePrefix::kWide : prefix != SizePrefix::kNarrow;
        const void* text = va_arg(cursor, const void*);
        if (!characterPrefix) break;
        // With a precision the formatter reads no further, and neither does the walk.
        const size_t limit = precisionGiven ? static_cast<size_t>(precision) : SIZE_MAX;
        if (text == nullptr) {
          item = 6;
        } else {
          const size_t length = wide ? wcsnlen(static_cast<const wchar_t*>(text), limit)
                                     : strnlen(static_cast<const char*>(text), limit);
          item = AtLeast(static_cast<int64_t>(length), 1);
        }
        if (precision != 0 && item > precision) item = precision;
        item = AtLeast(item, width);
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (prefix) {
          case SizePrefix::k64:
            (void)va_arg(cursor, long long);
            break;
          case SizePrefix::kWide:
            (void)va_arg(cursor, long);
            break;
          case SizePrefix::kSize:
            (void)va_arg(cursor, size_t);
            break;
          case SizePrefix::kPtrdiff:
            (void)va_arg(cursor, ptrdiff_t);
            break;
          case SizePrefix::kMax:
            (void)va_arg(cursor, intmax_t);
            break;
          default:
            (void)va_arg(cursor, int);
            break;
        }
        item = AtLeast(width + precision, 32);
        break;
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (prefix == SizePrefix::kLongDouble) {
          (void)va_arg(cursor, long double);
        } else {
          (void)va_arg(cursor, double);
        }
        item = AtLeast(width + precision, 128);
        break;
      case 'f': {
        // The length of the value itself, with six more decimals than asked for.
        const int fieldWidth = static_cast<int>(width);
        const int decimals = static_cast<int>(precision + 6 < INT_MAX ? precision + 6 : INT_MAX);
        const int measured =
            prefix == SizePrefix::kLongDouble
                ? std::snprintf(nullptr, 0, "%*.*Lf", fieldWidth, decimals,
                                va_arg(cursor, long double))
                : std::snprintf(nullptr, 0, "%*.*f", fieldWidth, decimals, va_arg(cursor, double));
        item = measured >= 0 ? measured : width + precision + 318;
        break;
      }
      case 'p':
        (void)va_arg(cursor, void*);
        item = AtLeast(width + precision, 32);
        break;
      case 'n':
        (void)va_arg(cursor, void*);
        break;
      default:
        break;
    }
    total = Add(total, static_cast<uint64_t>(item));
  }
  va_end(cursor);
  return total;
}

std::string Rewritten(const char* format, const std::vector<Rewrite>& rewrites) {
  std::string result;
  size_t done = 0;
  for (const Rewrite& rewrite : rewrites) {
    result.append(format + done, rewrite.offset - done);
    result.append(rewrite.replacement);
    done = rewrite.offset + rewrite.length;
  }
  result.append(format + done);
  return result;
}

// Formats into `output`, which holds `size` characters (the terminator's room
// included); the platform's vsnprintf result.
int FormatInto(std::string& output, size_t size, const char* format, va_list arguments) {
  output.resize(size);
  va_list pass;
  va_copy(pass, arguments);
  const int written = std::vsnprintf(&output[0], size, format, pass);
  va_end(pass);
  return written;
}

}  // namespace

uint64_t EstimateFormattedLength(const char* format, va_list arguments) {
  return WalkFormat(format != nullptr ? format : "", arguments, nullptr);
}

void FormatStringV(std::string& output, const char* format, va_list arguments) {
  if (format == nullptr) format = "";
  std::vector<Rewrite> rewrites;
  const uint64_t estimate = WalkFormat(format, arguments, &rewrites);
  std::string rewritten;
  if (!rewrites.empty()) {
    rewritten = Rewritten(format, rewrites);
    format = rewritten.c_str();
  }

  size_t size = static_cast<size_t>(estimate) + 1;
  if (estimate > kMeasureAbove) {
    va_list measure;
    va_copy(measure, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
      output.clear();
      return;
    }
    size = static_cast<size_t>(needed) + 1;
  }
  int written = FormatInto(output, size, format, arguments);
  if (written >= 0 && static_cast<size_t>(written) >= size) {
    // The estimate fell short: the output was cut to fit; format once more
    // into the measured length.
    size = static_cast<size_t>(written) + 1;
    written = FormatInto(output, size, format, arguments);
  }
  if (written < 0 || static_cast<size_t>(written) >= size) {
    output.clear();
    return;
  }
  output.resize(std::strlen(output.c_str()));
}

void FormatString(std::string& output, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatStringV(output, format, arguments);
  va_end(arguments);
}
