/*
 * Converts ANSI bytes to UTF-16 and Data Source paths to file name bytes, reporting failure by an
 * empty string or false, even when the path conversion runs out of memory.
 */
#include "platform/jetprovider/Ansi.h"

#include <climits>
#include <new>

#include "platform/posix/kernel/KernelPosix.h"
#include "platform/posix/kernel/WideNames.h"

namespace jetprovider {

std::u16string DecodeAnsi(const char* bytes, size_t length) {
  // The API takes an int length, in which -1 would mean NUL-terminated input.
  if (bytes == nullptr || length == 0 || length > static_cast<size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(length);
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes, size, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string text(static_cast<size_t>(needed), u'\0');
  const int written = MultiByteToWideChar(CP_ACP, 0, bytes, size, &text[0], needed);
  if (written <= 0) return {};
  text.resize(static_cast<size_t>(written));
  return text;
}

bool EncodeFileSystemPath(std::u16string_view path, std::string* bytes) {
  bytes->clear();
  // Utf8Name gets a NUL-terminated string, so a path with an inner NUL would be cut short there
  // and name another file.
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
  try {
    return kernel_names::Utf8Name(std::u16string(path).c_str(), bytes);
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return false;
  }
}

}  // namespace jetprovider
