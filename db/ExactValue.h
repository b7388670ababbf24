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

// The value of an integer of any width (VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1,
// VT_UI2, VT_UI4, VT_UI8) or of a VT_BOOL (-1 for true, 0 for false, as Jet
// stores yes/no) when it fits in 32 signed bits. False for any other type
// (dates, floating point, currency, decimals, text) and for an integer out of
// that range; *out is then untouched.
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
