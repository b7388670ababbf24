/*
 * Identifies the Jet version from the plain start of page 0, then removes the masks from a copy of
 * the page to get the encoding key and the password. ReadFileHeader must succeed before
 * CheckPassword runs, because the latter takes the format and the password bytes from the header
 * it filled. The source itself is only read.
 */
#include "platform/jet/FileHeader.h"

#include <cstring>
#include <vector>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/Rc4.h"

namespace jet {
namespace {

constexpr uint8_t kSignature[] = {0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'n', 'd', 'a',
                                  'r',  'd',  ' ',  'J',  'e', 't', ' ', 'D', 'B', 0x00};
constexpr size_t kVersionOffset = 0x14;
constexpr size_t kMaskOffset = 0x18;
constexpr uint8_t kMaskKey[] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr size_t kEncodingKeyOffset = 0x3E;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kCreationDateOffset = 0x72;

// The creation date as the 32-bit integer whose bytes mask the Jet 4 password.
uint32_t DateMask(double date) {
  // Values outside the int32 range are clamped first, because converting them would be undefined.
  // The negated comparison also catches NaN, which fails every ordering test.
  if (!(date > -2147483648.0)) return date < 0 ? 0x80000000u : 0u;  // NaN: 0
  if (!(date < 2147483648.0)) return 0x7FFFFFFFu;
  // The fraction is dropped: 36526.75 gives 36526, or 0x00008EAE, whose mask bytes are AE 8E 00 00
  // in order.
  return static_cast<uint32_t>(static_cast<int32_t>(date));
}

}  // namespace

Error ReadFileHeader(PageSource& source, FileHeader* header) {
  // These 24 bytes end where the masked part begins, so the signature and version can be read as
  // they are, before the page size is known.
  uint8_t start[kMaskOffset];
  if (source.Size() < sizeof start) return Error::kNotJet;
  if (!source.Read(0, start, sizeof start)) return Error::kIo;
  if (std::memcmp(start, kSignature, sizeof kSignature) != 0) return Error::kNotJet;
  const uint32_t version = Load32(start + kVersionOffset);
  if (version == 0) {
    header->format = &kJet3Format;
  } else if (version == 1) {
    header->format = &kJet4Format;
  } else {
    return Error::kNotJet;
  }
  const Format& format = *header->format;
  if (source.Size() < format.page_size) return Error::kDamaged;
  std::vector<uint8_t> page(format.page_size);
  if (!source.Read(0, page.data(), page.size())) return Error::kIo;
  const size_t mask_length = format.version == 4 ? 128 : 126;
  // The encoding key, password and creation date all lie in this range, so it is unmasked before
  // any of them is loaded.
  Rc4Apply(kMaskKey, sizeof kMaskKey, page.data() + kMaskOffset, mask_length);

  header->encoding_key = Load32(page.data() + kEncodingKeyOffset);
  const size_t password_length = format.version == 4 ? 40 : 20;
  uint8_t* password = page.data() + kPasswordOffset;
  // Jet 4 passwords carry a second mask, the four date bytes repeated over the field: bytes 0, 4
  // and 8 take the lowest one.
  if (format.version == 4) {
    const uint32_t mask = DateMask(LoadDouble(page.data() + kCreationDateOffset));
    for (size_t i = 0; i < password_length; ++i)
      password[i] ^= static_cast<uint8_t>(mask >> (8 * (i % 4)));
  }
  header->has_password = false;
  // The whole field counts, even past the first NUL, so this can be true while password_bytes
  // stays empty.
  for (size_t i = 0; i < password_length; ++i) header->has_password |= password[i] != 0;
  header->password_bytes.clear();
  const size_t unit = format.version == 4 ? 2 : 1;
  for (size_t i = 0; i + unit <= password_length; i += unit) {
    // A Jet 4 unit ends the text only when both bytes are zero; the letter A is stored as 41 00
    // and must not stop it.
    const bool nul = unit == 2 ? (password[i] == 0 && password[i + 1] == 0) : password[i] == 0;
    if (nul) break;
    header->password_bytes.append(reinterpret_cast<const char*>(password + i), unit);
  }
  return Error::kOk;
}

Error CheckPassword(const FileHeader& header, const std::u16string& password,
                    const AnsiDecoder& decode_ansi) {
  if (!header.has_password) return Error::kOk;
  std::u16string stored;
  if (header.format->version == 4) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(header.password_bytes.data());
    for (size_t i = 0; i + 1 < header.password_bytes.size(); i += 2) {
      stored.push_back(static_cast<char16_t>(Load16(bytes + i)));
    }
  } else {
    stored = DecodeAnsi(decode_ansi, header.password_bytes.data(), header.password_bytes.size());
  }
  // The comparison is exact, so case matters, unlike in table names.
  return stored == password ? Error::kOk : Error::kWrongPassword;
}

}  // namespace jet
