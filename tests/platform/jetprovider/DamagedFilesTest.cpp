// Damaged copies of the sample databases read in full through jetdump: no
// crash, no hang, nothing but one summary line per file, and a clear result
// for each. The copies are made with a fixed seed, so every run reads the
// same files.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/common/SampleFolder.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/jetprovider/ComTestSupport.h"
#include "tests/platform/jetprovider/JetdumpOutput.h"

namespace {

using provider_test::JsonValue;

struct Source {
  const char* file;
  size_t page_size;
  size_t copies;
};

// Small files of every kind the reader meets: Jet 3 and Jet 4, encoded
// pages, a password, long-value chains, lookup rows, compressed text,
// numeric columns, reference usage maps, many tables.
const Source kSources[] = {
    {"jackcess/src/test/data/V1997/testV1997.mdb", 2048, 160},
    {"jackcess/src/test/data/V1997/test2V1997.mdb", 2048, 160},
    {"jackcess/src/test/data/V1997/overflowTestV1997.mdb", 2048, 120},
    {"jackcess/src/test/data/V1997/testIndexCodesV1997.mdb", 2048, 100},
    {"jackcessencrypt/src/test/data/db97-enc.mdb", 2048, 120},
    {"jackcess/src/test/data/V2000/test2V2000.mdb", 4096, 200},
    {"jackcess/src/test/data/V2000/overflowTestV2000.mdb", 4096, 160},
    {"jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb", 4096, 160},
    {"jackcess/src/test/data/V2000/fixedNumericTestV2000.mdb", 4096, 120},
    {"jackcess/src/test/data/V2000/delColTestV2000.mdb", 4096, 120},
    {"jackcessencrypt/src/test/data/db-enc.mdb", 4096, 160},
    {"mdb-reader/test/password/data/V2000_with-password.mdb", 4096, 160},
    {"ucanaccess/src/test/resources/testdbs/functionsV2000.mdb", 4096, 160},
    {"mdbtestdata/data/DateTestDatabase.mdb", 4096, 100},
};

class Damager {
 public:
  explicit Damager(uint32_t seed) : m_random(seed) {}

  // One damaged copy of `original`; `kind` picks the damage.
  std::string Damage(const std::string& original, size_t pageSize, size_t kind) {
    std::string bytes = original;
    const size_t pages = bytes.size() / pageSize;
    switch (kind % 5) {
      case 0:  // bytes flipped anywhere
        for (size_t n = 1 + Below(16); n > 0; --n) Flip(&bytes, Below(bytes.size()));
        break;
      case 1: {  // bytes flipped in one page: the header, the catalog, or any
        const size_t page = Below(3) == 0 ? Below(pages) : Below(3);
        for (size_t n = 1 + Below(8); n > 0; --n) Flip(&bytes, page * pageSize + Below(pageSize));
        break;
      }
      case 2:  // cut short, on a page boundary or anywhere
        bytes.resize(Below(2) == 0 ? Below(pages) * pageSize : Below(bytes.size()));
        break;
      case 3:  // whole pages zeroed
        for (size_t n = 1 + Below(3); n > 0; --n) {
          const size_t page = Below(4) == 0 ? 2 : Below(pages);
          std::fill(bytes.begin() + page * pageSize, bytes.begin() + (page + 1) * pageSize, '\0');
        }
        break;
      default: {  // extreme 16- and 32-bit values over counts, offsets and lengths
        static const uint32_t kValues[] = {0,       0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                           0xFFFFu, 0x8000u,     0x1FFFu,     1};
        for (size_t n = 1 + Below(6); n > 0; --n) {
          const size_t at = (1 + Below(pages - 1)) * pageSize + Below(pageSize - 4);
          const uint32_t value = kValues[Below(sizeof(kValues) / sizeof(kValues[0]))];
          const size_t width = Below(2) == 0 ? 2 : 4;
          for (size_t b = 0; b < width; ++b) bytes[at + b] = static_cast<char>(value >> (8 * b));
        }
        break;
      }
    }
    return bytes;
  }

 private:
  size_t Below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(m_random() % bound); }
  void Flip(std::string* bytes, size_t at) {
    if (at < bytes->size()) (*bytes)[at] = static_cast<char>((*bytes)[at] ^ (1 + Below(255)));
  }

  std::mt19937 m_random;  // its sequence for a seed is fixed by the standard
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DamagedFiles, AreReadWithoutACrashAHangOrStrayOutput) {
  const std::string samples = SampleFolder();
  if (samples.empty()) GTEST_SKIP() << "no jet-samples folder";
  Damager damager(20240601u);
  size_t copies = 0;
  size_t failed = 0;
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.file);
    const std::string original = ReadFile(samples + "/" + source.file);
    ASSERT_GE(original.size(), 4 * source.page_size);
    TempFolder folder;
    std::vector<std::string> paths = {samples + "/" + source.file};  // the intact file first
    std::ofstream list(folder.File("list.txt"));
    list << paths.front() << "\n";
    for (size_t i = 0; i < source.copies; ++i) {
      paths.push_back(folder.File("copy" + std::to_string(i) + ".mdb"));
      std::ofstream(paths.back(), std::ios::binary)
          << damager.Damage(original, source.page_size, i);
      list << paths.back() << "\n";
    }
    list.close();

    std::vector<std::string> argv = {JETDUMP_PATH, "--batch", folder.File("list.txt")};
    const std::string password = provider_test::SamplePassword(source.file);
    if (!password.empty()) argv.insert(argv.end(), {"--password", password});
    const ChildResult run = RunChild(argv, 240);
    ASSERT_FALSE(run.timed_out) << "jetdump did not finish";
    ASSERT_FALSE(run.signaled) << "jetdump ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), paths.size());
    size_t refused = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      JsonValue summary;
      std::string error;
      ASSERT_TRUE(provider_test::ParseJson(lines[i], &summary, &error))
          << error << ": " << lines[i];
      const JsonValue* file = summary.Find("file");
      const JsonValue* result = summary.Find("result");
      ASSERT_TRUE(file != nullptr && result != nullptr) << lines[i];
      EXPECT_EQ(file->text, paths[i]);
      if (i == 0) {
        EXPECT_EQ(result->text, "ok") << "the intact file";
      } else if (result->text != "ok") {
        // A failing HRESULT, never a success code other than "ok".
        EXPECT_EQ(result->text.rfind("0x8", 0), 0u) << lines[i];
        ++refused;
      }
    }
    // The exit status tells whether any file of the list was refused.
    EXPECT_EQ(run.exit_code, refused > 0 ? 1 : 0);
    failed += refused;
    copies += source.copies;
  }
  EXPECT_GE(copies, 2000u);
  // The damage reached the reader: some copies were refused.
  EXPECT_GT(failed, 0u);
  std::printf("%zu damaged copies read, %zu refused\n", copies, failed);
}

}  // namespace
