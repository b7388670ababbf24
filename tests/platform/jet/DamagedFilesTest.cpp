// Damaged copies of the sample files (flipped bytes, truncations, zeroed
// pages, overwritten fields), read through the whole API: every call ends
// with a result, nothing crashes, hangs or prints.
#include <gtest/gtest.h>

#include <random>

#include "tests/platform/jet/JetTestSupport.h"

namespace jet_test {
namespace {

struct Sample {
  const char* file;
  const char* password;
  uint32_t page_size;
};

// Jet 3 and Jet 4, encoded pages, passwords, long-value chains, moved and
// deleted rows, multi-page definitions, reference maps, a larger file.
const Sample kSamples[] = {
    {"jackcess/src/test/data/V2000/testV2000.mdb", "", 4096},
    {"jackcess/src/test/data/V1997/testV1997.mdb", "", 2048},
    {"jackcess/src/test/data/V2003/test2V2003.mdb", "", 4096},
    {"jackcess/src/test/data/V1997/test2V1997.mdb", "", 2048},
    {"jackcess/src/test/data/V2000/overflowTestV2000.mdb", "", 4096},
    {"jackcess/src/test/data/V2000/delColTestV2000.mdb", "", 4096},
    {"jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb", "", 4096},
    {"jackcessencrypt/src/test/data/db-enc.mdb", "", 4096},
    {"jackcessencrypt/src/test/data/db97-enc.mdb", "", 2048},
    {"mdb-reader/test/password/data/V2003_with-password.mdb", "password", 4096},
    {"ucanaccess/src/test/resources/testdbs/functionsV2003.mdb", "", 4096},
    {"jackcess/src/test/data/V1997/testIndexCodesV1997.mdb", "", 2048},
    {"mdbtestdata/data/DateTestDatabase.mdb", "", 4096},
    {"mdbtestdata/data/nwind.mdb", "", 2048},
};

constexpr int kCopies = 2000;

class Damage {
 public:
  explicit Damage(uint64_t seed) : random_(seed) {}

  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }

  // Pages worth damaging: everything but never-used (all-zero) pages.
  static std::vector<size_t> UsedPages(const std::vector<uint8_t>& image, uint32_t page_size) {
    std::vector<size_t> pages;
    for (size_t p = 0; p + page_size <= image.size(); p += page_size) {
      for (size_t i = p; i < p + page_size; ++i) {
        if (image[i] != 0) {
          pages.push_back(p / page_size);
          break;
        }
      }
    }
    return pages;
  }

  void Apply(std::vector<uint8_t>* image, uint32_t page_size, const std::vector<size_t>& used) {
    const size_t page = used[Below(used.size())];
    const size_t page_start = page * page_size;
    switch (Below(5)) {
      case 0:  // a few bytes anywhere
        for (size_t n = 1 + Below(8); n > 0; --n) {
          (*image)[Below(image->size())] ^= static_cast<uint8_t>(1 + Below(255));
        }
        break;
      case 1:  // a few bytes of one page
        for (size_t n = 1 + Below(4); n > 0; --n) {
          (*image)[page_start + Below(page_size)] ^= static_cast<uint8_t>(1 + Below(255));
        }
        break;
      case 2: {  // a 1-, 2- or 4-byte field set to an extreme
        const size_t width = size_t{1} << Below(3);
        const size_t at = page_start + Below(page_size - width);
        const uint8_t fill = Below(2) ? 0xFF : 0x00;
        for (size_t i = 0; i < width; ++i) (*image)[at + i] = fill;
        if (Below(2)) (*image)[at] = static_cast<uint8_t>(Below(256));
        break;
      }
      case 3:  // a page zeroed
        std::fill(image->begin() + static_cast<std::ptrdiff_t>(page_start),
                  image->begin() + static_cast<std::ptrdiff_t>(page_start + page_size), 0);
        break;
      default:  // cut short, at a page boundary or anywhere
        image->resize(Below(2) ? page_start : Below(image->size()));
        break;
    }
  }

 private:
  std::mt19937_64 random_;
};

// Reads everything the API offers; returns how far it got.
enum class Reached { kNotOpened, kOpened, kEveryRow };

Reached ReadEverything(std::vector<uint8_t> image, const char* password) {
  jet::OpenOptions options;
  options.password = Utf16(password);
  std::unique_ptr<jet::Database> database;
  if (jet::Database::Open(jet::MemorySource(std::move(image)), options, &database) !=
      jet::Error::kOk) {
    return Reached::kNotOpened;
  }
  bool every_row = true;
  for (const std::u16string& name : database->TableNames()) {
    std::unique_ptr<jet::Table> table;
    if (database->OpenTable(name, &table) != jet::Error::kOk) {
      every_row = false;
      continue;
    }
    std::vector<jet::RowLocation> rows;
    // A scan that fails still hands back the rows before the damage.
    every_row &= table->ListRows(&rows) == jet::Error::kOk;
    std::vector<jet::Value> values;
    for (size_t r = 0; r < rows.size(); ++r) {
      every_row &= table->ReadRow(rows[r], &values) == jet::Error::kOk;
      if (r < 2) {
        for (size_t c = 0; c < table->columns().size(); ++c) {
          jet::Value value;
          every_row &= table->ReadValue(rows[r], c, &value) == jet::Error::kOk;
        }
      }
    }
  }
  return every_row ? Reached::kEveryRow : Reached::kOpened;
}

TEST(DamagedFilesTest, EveryCallEndsWithAResult) {
  SKIP_WITHOUT_SAMPLES();
  std::vector<std::vector<uint8_t>> originals;
  std::vector<std::vector<size_t>> used;
  for (const Sample& sample : kSamples) {
    originals.push_back(ReadFileBytes(SamplePath(sample.file)));
    ASSERT_FALSE(originals.back().empty()) << sample.file;
    used.push_back(Damage::UsedPages(originals.back(), sample.page_size));
    ASSERT_EQ(ReadEverything(originals.back(), sample.password), Reached::kEveryRow) << sample.file;
  }
  Damage damage(20240611);
  int reached[3] = {0, 0, 0};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int copy = 0; copy < kCopies; ++copy) {
    const size_t s = static_cast<size_t>(copy) % originals.size();
    std::vector<uint8_t> image = originals[s];
    for (size_t n = 1 + damage.Below(3); n > 0; --n) {
      damage.Apply(&image, kSamples[s].page_size, used[s]);
    }
    ++reached[static_cast<int>(ReadEverything(std::move(image), kSamples[s].password))];
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  // Not a requirement, a sign the damage reached the reader's depths.
  RecordProperty("not_opened", reached[0]);
  RecordProperty("opened_with_errors", reached[1]);
  RecordProperty("read_in_full", reached[2]);
  EXPECT_GT(reached[1], 0);
}

}  // namespace
}  // namespace jet_test
