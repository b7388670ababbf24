/*
 * Checks the password and creation date, then lays out page 0 in the clear and masks part of it in
 * place. The password goes in as UTF-16 units mixed with the whole days of the creation date, so a
 * reader needs the date to undo it. RC4 masking comes last because it covers fields written before
 * it, the page-encoding key, password and date among them.
 */
#include "tools/jetwriter/HeaderPage.h"

#include <cmath>
#include <cstring>

#include "platform/jet/Rc4.h"
#include "tools/jetwriter/JetText.h"

namespace jetwriter {

namespace {

constexpr size_t kMaskStart = 0x18;
constexpr size_t kMaskLength = 128;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kPasswordBytes = 40;
constexpr size_t kCreationDateOffset = 0x72;

// Bytes 0x18-0x2F as Access writes them.
constexpr uint8_t kAccessFields[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                     0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};

}  // namespace

bool BuildHeaderPage(const std::string& password, uint32_t encoding_key, double creation_date,
                     uint8_t page[kPageSize], std::string* error) {
  std::u16string units;
  if (!Utf8ToUtf16(password, &units)) {
    *error = "the password is not valid UTF-8";
    return false;
  }
  if (units.size() > kPasswordBytes / 2) {
    *error =
        "the password has " + std::to_string(units.size()) + " characters; Jet 4 keeps at most 20";
    return false;
  }
  for (char16_t unit : units) {
    if (unit == 0) {
      *error = "the password holds a NUL character";
      return false;
    }
  }
  // NaN compares false with both bounds, so only isfinite keeps it out of the integer cast below.
  if (!std::isfinite(creation_date) || creation_date < 0 || creation_date > 2958465.0) {
    *error = "the creation date must be a day number from 0 to 2958465";
    return false;
  }

  std::memset(page, 0, kPageSize);
  page[1] = 0x01;
  // The 16 bytes are the 15 characters and the closing NUL.
  std::memcpy(page + 0x04, "Standard Jet DB", 16);
  page[0x14] = 0x01;  // Jet 4
  std::memcpy(page + kMaskStart, kAccessFields, sizeof kAccessFields);
  Store16(page + 0x3C, 1252);
  Store32(page + 0x3E, encoding_key);

  const auto days = static_cast<uint32_t>(static_cast<int32_t>(std::floor(creation_date)));
  for (size_t n = 0; n < kPasswordBytes; n += 2) {
    const char16_t unit = n / 2 < units.size() ? units[n / 2] : 0;
    // For day 36526 (0x8EAE) and the password "A", bytes 0 and 1 become 0x41 ^ 0xAE = 0xEF and
    // 0x00 ^ 0x8E = 0x8E; units past the password's end are 0 and so store the day bytes alone.
    page[kPasswordOffset + n] = static_cast<uint8_t>((unit & 0xFF) ^ (days >> (8 * (n % 4))));
    page[kPasswordOffset + n + 1] =
        static_cast<uint8_t>((unit >> 8) ^ (days >> (8 * ((n + 1) % 4))));
  }
  Store16(page + 0x6E, 0x0409);  // general sort order
  uint64_t date_bits;
  std::memcpy(&date_bits, &creation_date, sizeof date_bits);
  Store32(page + kCreationDateOffset, static_cast<uint32_t>(date_bits));
  Store32(page + kCreationDateOffset + 4, static_cast<uint32_t>(date_bits >> 32));

  static const uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
  jet::Rc4Apply(kHeaderKey, sizeof kHeaderKey, page + kMaskStart, kMaskLength);
  return true;
}

}  // namespace jetwriter
