#ifndef MAILMIGRATE_TOOLS_JETWRITER_PAGEFILE_H
#define MAILMIGRATE_TOOLS_JETWRITER_PAGEFILE_H

// The output file as numbered pages: hands out page numbers in order and
// writes whole pages at their place, in any order, encoding every page but
// page 0 when the database has a page-encoding key. Pages handed out but
// never written read as zeros.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

class PageFile {
 public:
  PageFile() = default;
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Creates (or truncates) the file; pages 0 .. first_free - 1 count as handed out.
  bool Open(const std::string& path, uint32_t encoding_key, uint32_t first_free,
            std::string* error);
  // False when the whole file would pass kMaxPages.
  bool CanAllocate(uint64_t pages) const { return m_nextPage + pages <= kMaxPages; }
  uint32_t Allocate() { return m_nextPage++; }
  uint32_t page_count() const { return m_nextPage; }
  // Writes one page (kPageSize bytes; encoded on a copy).
  bool Write(uint32_t page_number, const uint8_t* page, std::string* error);
  // Gives the file its full length (pages never written included) and closes it.
  bool Close(std::string* error);

 private:
  bool Fail(const char* what, std::string* error);

  std::FILE* m_file = nullptr;
  std::vector<char> m_buffer;
  std::string m_path;
  uint32_t m_encodingKey = 0;
  uint32_t m_nextPage = 0;
  uint32_t m_position = 0;  // the page the file position is at
  uint32_t m_end = 0;       // one past the last page written
};

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_PAGEFILE_H
