#ifndef MAILMIGRATE_PLATFORM_JET_VALUEDECODER_H
#define MAILMIGRATE_PLATFORM_JET_VALUEDECODER_H

// Turns a column's stored bytes into a Value.
#include "platform/jet/JetDatabase.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/RowView.h"
#include "platform/jet/TextCodec.h"

namespace jet {

struct ValueContext {
  PageReader* pages;
  const AnsiDecoder* decode_ansi;
};

// kDamaged when the bytes cannot be the column's value (too short, a long
// value that does not read, text that does not decode).
Error DecodeValue(const ValueContext& context, const Column& column, const Field& field,
                  const uint8_t* row, Value* value);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_VALUEDECODER_H
