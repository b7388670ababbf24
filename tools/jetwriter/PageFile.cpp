#include "tools/jetwriter/PageFile.h"

#include <cerrno>
#include <cstring>

#include "platform/jet/Rc4.h"

namespace jetwriter {

namespace {
constexpr size_t kWriteBuffer = 1 << 20;
}  // namespace

PageFile::~PageFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool PageFile::Fail(const char* what, std::string* error) {
  // Stores are written by the mkstore tool and by test set-up, before any other thread starts.
  *error = std::string(what) + " " + path_ + ": " +
           std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
  return false;
}

bool PageFile::Open(const std::string& path, uint32_t encoding_key, uint32_t first_free,
                    std::string* error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return Fail("cannot create", error);
  buffer_.resize(kWriteBuffer);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  encoding_key_ = encoding_key;
  next_page_ = first_free;
  return true;
}

bool PageFile::Write(uint32_t page_number, const uint8_t* page, std::string* error) {
  uint8_t encoded[kPageSize];
  if (encoding_key_ != 0 && page_number != kHeaderPage) {
    std::memcpy(encoded, page, kPageSize);
    jet::Rc4CodePage(encoding_key_, page_number, encoded, kPageSize);
    page = encoded;
  }
  // Offsets stay below 2 GiB (kMaxPages), so a long reaches every page.
  if (page_number != position_ &&
      std::fseek(file_, static_cast<long>(page_number) * static_cast<long>(kPageSize), SEEK_SET) !=
          0) {
    return Fail("cannot seek in", error);
  }
  if (std::fwrite(page, 1, kPageSize, file_) != kPageSize) return Fail("cannot write", error);
  position_ = page_number + 1;
  if (position_ > end_) end_ = position_;
  return true;
}

bool PageFile::Close(std::string* error) {
  bool ok = true;
  if (end_ < next_page_) {
    // Pages handed out at the end but never written: the file still spans them.
    const uint8_t zero[kPageSize] = {};
    const uint32_t encoding_key = encoding_key_;
    encoding_key_ = 0;
    ok = Write(next_page_ - 1, zero, error);
    encoding_key_ = encoding_key;
  }
  if (ok && std::fflush(file_) != 0) ok = Fail("cannot write", error);
  if (std::fclose(file_) != 0 && ok) ok = Fail("cannot close", error);
  file_ = nullptr;
  return ok;
}

}  // namespace jetwriter
