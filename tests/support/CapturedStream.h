#ifndef MAILMIGRATE_TESTS_SUPPORT_CAPTUREDSTREAM_H
#define MAILMIGRATE_TESTS_SUPPORT_CAPTUREDSTREAM_H

// A stream for a writer under test, whose bytes the test reads back as they
// stand after each flush, also after the writer has closed the stream: a
// memory stream where the C library has open_memstream, a temporary file
// elsewhere.
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#endif

class CCapturedStream {
 public:
  CCapturedStream() = default;
  ~CCapturedStream() { Discard(); }
  CCapturedStream(const CCapturedStream&) = delete;
  CCapturedStream& operator=(const CCapturedStream&) = delete;

  // A new, empty stream (what was captured before is dropped); null on
  // failure. The caller, or the writer it hands the stream to, closes it.
  FILE* Open() {
    Discard();
#if defined(_WIN32)
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("mm-captured-" + std::to_string(random()) + ".txt");
    return std::fopen(m_path.string().c_str(), "wb");
#else
    return open_memstream(&m_buffer, &m_size);
#endif
  }

  // Everything flushed into the stream so far.
  std::string Contents() const {
#if defined(_WIN32)
    std::ifstream in(m_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
    return m_buffer != nullptr ? std::string(m_buffer, m_size) : std::string();
#endif
  }
  size_t Size() const { return Contents().size(); }

 private:
  void Discard() {
#if defined(_WIN32)
    if (!m_path.empty()) {
      std::error_code ignored;
      std::filesystem::remove(m_path, ignored);
      m_path.clear();
    }
#else
    std::free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
#endif
  }

#if defined(_WIN32)
  std::filesystem::path m_path;
#else
  char* m_buffer = nullptr;
  size_t m_size = 0;
#endif
};

#endif  // MAILMIGRATE_TESTS_SUPPORT_CAPTUREDSTREAM_H
