// BSTR: the string is preceded by its length in bytes (32 bits) and followed
// by a NUL unit that the length does not count. One allocation per string.
#include <cstdlib>
#include <cstring>

#include "platform/posix/com/Bstr.h"

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);
// The longest string whose byte length and terminator fit the 32-bit prefix.
constexpr UINT kMaxLength = (0xFFFFFFFFu - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR);

unsigned char* Block(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kPrefixBytes; }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxLength) return nullptr;
  const uint32_t bytes = static_cast<uint32_t>(length) * sizeof(OLECHAR);
  unsigned char* block =
      static_cast<unsigned char*>(std::malloc(kPrefixBytes + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, kPrefixBytes);
  unsigned char* chars = block + kPrefixBytes;
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  std::memset(chars + bytes, 0, sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(chars);
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) {
    if (length == kMaxLength) return nullptr;
    ++length;
  }
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(Block(text));
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, Block(text), kPrefixBytes);
  return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
