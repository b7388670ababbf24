#include "platform/jet/TextCodec.h"

namespace jet {
namespace {

constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::u16string DecodeCp1252(const char* bytes, size_t length) {
  std::u16string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    text.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return text;
}

std::u16string DecodeAnsi(const AnsiDecoder& decoder, const char* bytes, size_t length) {
  if (decoder) return decoder(bytes, length);
  return DecodeCp1252(bytes, length);
}

Jet4TextDecoder::Jet4TextDecoder(std::u16string* text) : text_(text) { text_->clear(); }

void Jet4TextDecoder::Reserve(size_t length) {
  reserved_ = length;
  text_->reserve(length / 2);
}

void Jet4TextDecoder::Append(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  for (; seen_ < 2 && i < length; ++i) {
    ++seen_;
    if (seen_ == 1) {
      first_ = bytes[i];
    } else if (first_ == 0xFF && bytes[i] == 0xFE) {
      compressed_ = true;
      if (reserved_ > 2) text_->reserve(reserved_ - 2);  // at most one character a byte
    } else {
      Unit(first_);
      Unit(bytes[i]);
    }
  }
  if (compressed_) {
    for (; i < length; ++i) Unit(bytes[i]);
    return;
  }
  // Plain UTF-16: whole units at once, a split unit carried to the next piece.
  if (i < length && have_low_) Unit(bytes[i++]);
  const size_t units = (length - i) / 2;
  const size_t old_size = text_->size();
  text_->resize(old_size + units);
  char16_t* out = &(*text_)[old_size];
  for (size_t k = 0; k < units; ++k, i += 2) {
    out[k] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  if (i < length) Unit(bytes[i]);
}

void Jet4TextDecoder::Unit(uint8_t byte) {
  if (compressed_ && !have_low_) {
    if (byte == 0) {
      one_byte_units_ = !one_byte_units_;
      return;
    }
    if (one_byte_units_) {
      text_->push_back(byte);
      return;
    }
  }
  if (!have_low_) {
    low_ = byte;
    have_low_ = true;
    return;
  }
  text_->push_back(static_cast<char16_t>(low_ | (byte << 8)));
  have_low_ = false;
}

Error Jet4TextDecoder::Finish() {
  if (seen_ == 1) return Error::kDamaged;  // a single byte
  return have_low_ ? Error::kDamaged : Error::kOk;
}

Error DecodeJet4Text(const uint8_t* bytes, size_t length, std::u16string* text) {
  Jet4TextDecoder decoder(text);
  decoder.Reserve(length);
  decoder.Append(bytes, length);
  return decoder.Finish();
}

}  // namespace jet
