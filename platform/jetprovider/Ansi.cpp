#include "platform/jetprovider/Ansi.h"

#include <climits>

#include "platform/posix/kernel/KernelPosix.h"

namespace jetprovider {

std::u16string DecodeAnsi(const char* bytes, size_t length) {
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

bool EncodeAnsiPath(std::u16string_view path, std::string* bytes) {
  bytes->clear();
  if (path.empty() || path.size() > static_cast<size_t>(INT_MAX)) return false;
  if (path.find(u'\0') != std::u16string_view::npos) return false;
  const int size = static_cast<int>(path.size());
  BOOL usedDefault = FALSE;
  const int needed =
      WideCharToMultiByte(CP_ACP, 0, path.data(), size, nullptr, 0, nullptr, &usedDefault);
  if (needed <= 0 || usedDefault) return false;
  std::string converted(static_cast<size_t>(needed), '\0');
  usedDefault = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, 0, path.data(), size, &converted[0], needed,
                                          nullptr, &usedDefault);
  if (written <= 0 || usedDefault) return false;
  converted.resize(static_cast<size_t>(written));
  bytes->swap(converted);
  return true;
}

}  // namespace jetprovider
