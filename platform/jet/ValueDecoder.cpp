/*
 * Decodes one stored field into a Value whose kind says which member holds the result: integer,
 * real, text or bytes. DecodeValue settles null and Boolean fields from the Field alone, then goes
 * by column type: fixed-size values are loaded straight from the row, text goes through
 * DecodeText, and memo and OLE values are collected from ReadLongValue by a sink. The format
 * version held by the page reader chooses between Jet 4 text and ANSI text, for short text and
 * memos alike.
 */
#include "platform/jet/ValueDecoder.h"

#include "platform/jet/ByteOrder.h"
#include "platform/jet/LongValue.h"

namespace jet {
namespace {

Error DecodeText(const ValueContext& context, const uint8_t* bytes, size_t length, Value* value) {
  value->kind = Value::Kind::kText;
  if (context.pages->format().version == 4) return DecodeJet4Text(bytes, length, &value->text);
  value->text = DecodeAnsi(*context.decode_ansi, reinterpret_cast<const char*>(bytes), length);
  return Error::kOk;
}

// Decodes Jet 4 memo text as its pieces arrive, so the value is held once.
class Jet4TextSink : public LongValueSink {
 public:
  // The decoder writes into the caller's string, so that string must outlive the sink.
  explicit Jet4TextSink(std::u16string* text) : m_decoder(text) {}
  void Reserve(size_t length) override { m_decoder.Reserve(length); }
  void Append(const uint8_t* bytes, size_t length) override { m_decoder.Append(bytes, length); }
  Error Finish() { return m_decoder.Finish(); }

 private:
  Jet4TextDecoder m_decoder;
};

// Jet 4 memos are decoded piece by piece into value->text. For other versions the raw bytes are
// gathered first, because the ANSI decoder takes the whole text in one call.
Error DecodeMemo(const ValueContext& context, const uint8_t* field, size_t length, Value* value) {
  value->kind = Value::Kind::kText;
  Error e;
  if (context.pages->format().version == 4) {
    Jet4TextSink sink(&value->text);
    e = ReadLongValue(*context.pages, field, length, &sink);
    // Finish runs only after a complete read, and its error counts as the memo's own, so text the
    // decoder rejects at the end fails too.
    if (e == Error::kOk) e = sink.Finish();
  } else {
    std::vector<uint8_t> bytes;
    ByteSink sink(&bytes);
    e = ReadLongValue(*context.pages, field, length, &sink);
    if (e == Error::kOk) e = DecodeText(context, bytes.data(), bytes.size(), value);
  }
  // A failed read may have left part of the text behind. The value goes back to null, and the swap
  // gives up the buffer, which clear() would keep.
  if (e != Error::kOk) {
    value->kind = Value::Kind::kNull;
    std::u16string().swap(value->text);
  }
  return e;
}

}  // namespace

Error DecodeValue(const ValueContext& context, const Column& column, const Field& field,
                  const uint8_t* row, Value* value) {
  // Every member is reset first, so a Value reused from cell to cell carries nothing over from the
  // previous one.
  value->integer = 0;
  value->real = 0;
  value->text.clear();
  value->bytes.clear();
  value->kind = Value::Kind::kNull;
  // Null and Boolean fields return before the row is touched; their offset and length are not
  // used.
  if (field.kind == Field::Kind::kNull) return Error::kOk;
  if (field.kind == Field::Kind::kBoolean) {
    value->kind = Value::Kind::kBoolean;
    value->integer = field.boolean ? 1 : 0;
    return Error::kOk;
  }
  const uint8_t* p = row + field.offset;
  const size_t n = field.length;
  const auto type = static_cast<ColumnType>(column.type);
  const size_t needed = FixedColumnSize(column);
  switch (type) {
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
    case ColumnType::kCurrency:
    case ColumnType::kFloat:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kGuid:
    case ColumnType::kNumeric:
      // The loads below do no length check of their own, so this test must come before them. A
      // field longer than needed passes, and its extra bytes are ignored.
      if (n < needed) return Error::kDamaged;
      break;
    default:
      break;
  }
  switch (type) {
    case ColumnType::kByte:
      value->kind = Value::Kind::kByte;
      value->integer = p[0];
      return Error::kOk;
    case ColumnType::kInt16:
      value->kind = Value::Kind::kInt16;
      // The signed cast restores negative numbers: stored FF FF loads as 65535 and becomes -1.
      value->integer = static_cast<int16_t>(Load16(p));
      return Error::kOk;
    case ColumnType::kInt32:
      value->kind = Value::Kind::kInt32;
      value->integer = static_cast<int32_t>(Load32(p));
      return Error::kOk;
    case ColumnType::kCurrency:
      value->kind = Value::Kind::kCurrency;
      value->integer = static_cast<int64_t>(Load64(p));
      return Error::kOk;
    case ColumnType::kFloat:
      value->kind = Value::Kind::kFloat;
      value->real = LoadFloat(p);
      return Error::kOk;
    case ColumnType::kDouble:
      value->kind = Value::Kind::kDouble;
      value->real = LoadDouble(p);
      return Error::kOk;
    case ColumnType::kDateTime:
      value->kind = Value::Kind::kDateTime;
      value->real = LoadDouble(p);
      return Error::kOk;
    case ColumnType::kGuid:
      value->kind = Value::Kind::kGuid;
      value->bytes.assign(p, p + 16);
      return Error::kOk;
    case ColumnType::kNumeric:
      value->kind = Value::Kind::kNumeric;
      value->bytes.assign(p, p + 17);
      return Error::kOk;
    case ColumnType::kText:
      return DecodeText(context, p, n, value);
    case ColumnType::kMemo:
      return DecodeMemo(context, p, n, value);
    case ColumnType::kOle: {
      value->kind = Value::Kind::kBinary;
      ByteSink sink(&value->bytes);
      Error e = ReadLongValue(*context.pages, p, n, &sink);
      if (e != Error::kOk) {
        value->kind = Value::Kind::kNull;
        // As for a memo, a partly read value is dropped together with its memory.
        std::vector<uint8_t>().swap(value->bytes);
      }
      return e;
    }
    default:
      // Binary columns and types without a case above keep their stored bytes unchanged.
      value->kind = Value::Kind::kBinary;
      value->bytes.assign(p, p + n);
      return Error::kOk;
  }
}

}  // namespace jet
