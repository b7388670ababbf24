#ifndef MAILMIGRATE_PLATFORM_JET_VALUE_DECODER_H
#define MAILMIGRATE_PLATFORM_JET_VALUE_DECODER_H

// Turns a column's stored bytes into a Value.
#include "platform/jet/jet_database.h"
#include "platform/jet/page_reader.h"
#include "platform/jet/row_view.h"
#include "platform/jet/text_codec.h"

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

#endif  // MAILMIGRATE_PLATFORM_JET_VALUE_DECODER_H
