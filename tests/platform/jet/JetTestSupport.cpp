/*
 * Opens databases from sample files or memory images and turns their contents into forms a test
 * can compare: tables as vectors of values, text as UTF-8, bytes as a hash. Passwords go in
 * through Utf16 and column names are matched through Utf8, so tests can write both as plain
 * literals. Reader errors are returned rather than asserted, which lets a test expect one.
 */
#include "tests/platform/jet/JetTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/Sha256.h"

namespace jet_test {

// The leading :: is needed: an unqualified call would find this function and not the global one.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  return ::Sha256Hex(std::string(bytes.begin(), bytes.end()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does, so callers have
// to check for it.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i consumes the second half,
      // which would otherwise be encoded again.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Expects well-formed UTF-8: the lead byte alone sets the length, and continuation bytes are
// masked, not checked.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b, n = 1;
    } else if (b >= 0xF0) {
      c = b & 0x07, n = 4;
    } else if (b >= 0xE0) {
      c = b & 0x0F, n = 3;
    } else {
      c = b & 0x1F, n = 2;
    }
    // The size test keeps a sequence cut off by the end of the text from reading past it.
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    }
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

jet::Error OpenSample(const std::string& relative, const std::string& password,
                      std::unique_ptr<jet::Database>* database, jet::OpenOptions options) {
  jet::Error error;
  auto source = jet::OpenFileSource(SamplePath(relative), &error);
  if (!source) return error;
  // Replaces any password the caller put in `options`.
  options.password = Utf16(password);
  return jet::Database::Open(std::move(source), options, database);
}

jet::Error OpenImage(std::vector<uint8_t> image, std::unique_ptr<jet::Database>* database,
                     const jet::OpenOptions& options) {
  return jet::Database::Open(jet::MemorySource(std::move(image)), options, database);
}

jet::Error ReadAllRows(jet::Table& table, std::vector<std::vector<jet::Value>>* rows) {
  rows->clear();
  std::vector<jet::RowLocation> locations;
  if (jet::Error e = table.ListRows(&locations); e != jet::Error::kOk) return e;
  for (const jet::RowLocation& location : locations) {
    // Added before the read, so after a failed ReadRow the last element belongs to the row that
    // failed. A failed scan leaves `rows` empty.
    rows->emplace_back();
    if (jet::Error e = table.ReadRow(location, &rows->back()); e != jet::Error::kOk) return e;
  }
  return jet::Error::kOk;
}

int ColumnIndex(const jet::Table& table, const std::string& name) {
  const auto& columns = table.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (Utf8(columns[i].name) == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace jet_test
