#ifndef MAILMIGRATE_SUPPORT_FORMATSTRING_H
#define MAILMIGRATE_SUPPORT_FORMATSTRING_H

#include <cstdarg>
#include <cstdint>
#include <string>

// printf-style formatting into a string. `output` is replaced by exactly the
// formatted text, cut at the first NUL a conversion writes (a %c given 0). A
// null format is the empty format; output the platform's formatter rejects
// (an unconvertible wide character, a text longer than INT_MAX) leaves
// `output` empty.
//
// Formats follow the platform's printf; the size prefixes I64, I32 and I are
// also understood everywhere (64-bit, 32-bit and pointer-sized integers).
// Wide strings (%ls, %S) are the platform's wchar_t strings.
//
// The string is sized once from an upper estimate of the output length, made
// by walking the format and the arguments; the formatter writes into the
// string's own storage and never past it. Should the estimate fall short, the
// string grows to the measured length.
void FormatStringV(std::string& output, const char* format, va_list arguments);
void FormatString(std::string& output, const char* format, ...);

// The upper estimate FormatStringV sizes its string by (without the room for
// the terminator); for tests.
uint64_t EstimateFormattedLength(const char* format, va_list arguments);

#endif  // MAILMIGRATE_SUPPORT_FORMATSTRING_H
