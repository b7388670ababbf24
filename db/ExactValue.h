#ifndef MAILMIGRATE_DB_EXACTVALUE_H
#define MAILMIGRATE_DB_EXACTVALUE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com.h"

// Reads a fetched field value as a given kind only where that is exact; a
// value that would have to be rounded, cut, reinterpreted or invented is
// refused. None of them accepts VT_NULL or VT_EMPTY: the caller decides
// what a missing value means.

// The value of a number that is a whole number fitting in 32 signed bits:
// an integer of any width (VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4,
// VT_UI8), a VT_BOOL (-1 for true, 0 for false, as Jet stores yes/no), a
// floating-point value (VT_R4, VT_R8) with no fraction, a currency amount
// (VT_CY) of whole units, or a decimal (VT_DECIMAL) with no fraction once its
// scale is applied. False for any other value: a fraction, a number out of
// that range, NaN or an infinity, a decimal of a scale above 28, and any
// other type (dates, text); *out is then untouched.
bool ExactInt32(const VARIANT* value, int32_t* out);

// The number of bytes of a one-dimensional VT_ARRAY|VT_UI1 value. False for
// any other type or shape, or when the array cannot be read; *length is then
// untouched.
bool ByteArrayLength(VARIANT* value, size_t* length);

// The bytes of a one-dimensional VT_ARRAY|VT_UI1 value, byte for byte. False
// for any other type or shape, or when the array cannot be read; *out is then
// untouched. May throw std::bad_alloc.
bool ExactBytes(VARIANT* value, std::string* out);

#endif  // MAILMIGRATE_DB_EXACTVALUE_H
