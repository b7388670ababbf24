#include "migration/AccountName.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace {

// True when the `length` bytes of `text` are text of `codePage` that converts
// to UTF-16 and back unchanged.
bool RoundTripsThroughCodePage(const char* text, int length, UINT codePage) {
  try {
    const int units = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (units <= 0) return false;
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(codePage, 0, text, length, wide.data(), units) != units) return false;
    const int bytes =
        WideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes != length) return false;
    std::string back(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, 0, wide.data(), units, &back[0], bytes, nullptr, nullptr) !=
        bytes) {
      return false;
    }
    return std::memcmp(back.data(), text, static_cast<size_t>(length)) == 0;
  } catch (...) {
    return false;
  }
}

// True when the byte `c`, standing as a character of its own, may be part of
// a folder name.
bool IsFolderNameCharacter(unsigned char c) {
  return c >= 0x20 && c != 0x7F && c != '\\' && c != '/' && c != ':';
}

}  // namespace

bool IsSingleFolderNameInCodePage(const char* account, UINT codePage) {
  if (account == nullptr || account[0] == '\0') return false;
  if (std::strcmp(account, ".") == 0 || std::strcmp(account, "..") == 0) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(account);
  size_t length = 0;
  while (bytes[length] != '\0') {
    if (IsDBCSLeadByteEx(codePage, bytes[length]) != FALSE) {
      if (bytes[length + 1] == '\0') return false;  // a lead byte without its second half
      length += 2;
    } else {
      if (!IsFolderNameCharacter(bytes[length])) return false;
      ++length;
    }
    if (length > static_cast<size_t>(MAX_PATH)) return false;  // no path could hold it
  }
  return RoundTripsThroughCodePage(account, static_cast<int>(length), codePage);
}

bool IsSingleFolderName(const char* account) {
  return IsSingleFolderNameInCodePage(account, CP_ACP);
}
