// How the page reader reads the file: a forward pass in runs of pages, a pass
// that skips pages page by page, the same bytes either way, and a file that
// ends before the pages it had when it was opened (cut shorter under the
// reader): the pages before the cut still read, the pages after it fail with
// kIo, nothing crashes.
#include "platform/jet/PageReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/JetFormat.h"
#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/jet/JetTestSupport.h"

namespace jet_test {
namespace {

using jet::Error;

constexpr uint32_t kPageSize = jet::kJet4Format.page_size;
constexpr uint32_t kPages = 2048;

// Pages whose every 4-byte word holds its page number and its place.
std::vector<uint8_t> NumberedPages(uint32_t count) {
  std::vector<uint8_t> bytes(size_t{count} * kPageSize);
  for (size_t word = 0; word < bytes.size() / 4; ++word) {
    const uint32_t value = static_cast<uint32_t>(word);
    std::memcpy(&bytes[word * 4], &value, 4);
  }
  return bytes;
}

// What the reader asked of its source.
struct ReadLog {
  size_t reads = 0;
  uint64_t bytes = 0;
  // Reads that reach past this offset fail, as reads of a file cut shorter do.
  uint64_t readable = UINT64_MAX;
};

// Memory whose Size stays what it was while its readable end may move.
class LoggedSource : public jet::PageSource {
 public:
  LoggedSource(std::vector<uint8_t> bytes, std::shared_ptr<ReadLog> log)
      : m_bytes(std::move(bytes)), m_log(std::move(log)) {}
  uint64_t Size() const override { return m_bytes.size(); }
  bool Read(uint64_t offset, void* out, size_t length) override {
    ++m_log->reads;
    m_log->bytes += length;
    const uint64_t end = std::min<uint64_t>(m_bytes.size(), m_log->readable);
    if (offset > end || length > end - offset) return false;
    std::memcpy(out, m_bytes.data() + offset, length);
    return true;
  }

 private:
  std::vector<uint8_t> m_bytes;
  std::shared_ptr<ReadLog> m_log;
};

struct Reader {
  std::vector<uint8_t> image = NumberedPages(kPages);
  std::shared_ptr<ReadLog> log = std::make_shared<ReadLog>();
  jet::PageReader pages{std::make_unique<LoggedSource>(image, log), jet::kJet4Format, 0};

  // Whether `page` read as the image holds it.
  bool ReadsRight(uint32_t page) {
    jet::PageRef ref;
    if (pages.Get(page, &ref) != Error::kOk) return false;
    return ref.size() == kPageSize &&
           std::memcmp(ref.data(), image.data() + size_t{page} * kPageSize, kPageSize) == 0;
  }
};

struct PassCase {
  const char* name;
  uint32_t step;        // every step-th page, from page 1
  size_t most_reads;    // of the source
  uint64_t most_pages;  // read from the source
};

class PageReaderPassTest : public testing::TestWithParam<PassCase> {};

TEST_P(PageReaderPassTest, ReadsThePagesInRunsWhereTheyAreDense) {
  const PassCase& c = GetParam();
  Reader reader;
  for (uint32_t page = 1; page < kPages; page += c.step) {
    ASSERT_TRUE(reader.ReadsRight(page)) << page;
  }
  EXPECT_LE(reader.log->reads, c.most_reads);
  EXPECT_LE(reader.log->bytes, c.most_pages * kPageSize);
}

INSTANTIATE_TEST_SUITE_P(Passes, PageReaderPassTest,
                         testing::Values(
                             // Runs double from one page up to 256 KiB: 64 pages a read.
                             PassCase{"EveryPage", 1, 2 * kPages / 64, kPages},
                             // Sparse passes read no page they do not ask for.
                             PassCase{"EverySecondPage", 2, kPages / 2, kPages / 2},
                             PassCase{"EveryFifthPage", 5, kPages / 5 + 1, kPages / 5 + 1}),
                         [](const testing::TestParamInfo<PassCase>& info) {
                           return std::string(info.param.name);
                         });

// A scan reads a table's page and then the long values of its rows, which lie
// just before it: every page still comes from the runs of the forward pass,
// none of them twice.
TEST(PageReaderTest, AForwardPassThatLooksBackReadsEveryPageOnce) {
  constexpr uint32_t kBack = 40;
  Reader reader;
  for (uint32_t page = kBack; page < kPages; page += kBack) {
    ASSERT_TRUE(reader.ReadsRight(page)) << page;
    for (uint32_t behind = page - kBack + 1; behind < page; ++behind) {
      ASSERT_TRUE(reader.ReadsRight(behind)) << behind;
    }
  }
  EXPECT_LE(reader.log->reads, 2 * kPages / 64);
  EXPECT_LE(reader.log->bytes, uint64_t{kPages} * kPageSize);
}

// The last run read is kept: its pages read again without a read.
TEST(PageReaderTest, PagesOfTheLastRunReadAgainFromMemory) {
  Reader reader;
  for (uint32_t page = 1; page < 256; ++page) ASSERT_TRUE(reader.ReadsRight(page));
  const size_t reads = reader.log->reads;
  for (uint32_t page = 255; page >= 192; --page) ASSERT_TRUE(reader.ReadsRight(page));
  EXPECT_EQ(reader.log->reads, reads);
}

struct CutCase {
  const char* name;
  uint32_t cut;     // the pages left
  uint32_t before;  // pages read in order before the file is cut
};

class PageReaderCutTest : public testing::TestWithParam<CutCase> {};

// Pages the reader held when the file was cut may still read (as the file
// held them); from the first that fails on, every page past the cut fails.
TEST_P(PageReaderCutTest, PagesPastTheCutFailWithoutHarm) {
  const CutCase& c = GetParam();
  Reader reader;
  for (uint32_t page = 1; page < c.before; ++page) ASSERT_TRUE(reader.ReadsRight(page));
  reader.log->readable = uint64_t{c.cut} * kPageSize;
  bool failed = false;
  for (uint32_t page = 1; page < kPages; ++page) {
    jet::PageRef ref;
    const Error error = reader.pages.Get(page, &ref);
    if (page < c.cut) {
      EXPECT_TRUE(error == Error::kOk && reader.ReadsRight(page)) << page;
    } else if (failed || page + 1 == kPages) {
      EXPECT_EQ(error, Error::kIo) << page;
    } else {
      EXPECT_TRUE(error == Error::kIo || reader.ReadsRight(page)) << page;
    }
    failed |= error != Error::kOk;
  }
  // Beyond the pages the file had at the open nothing is read.
  jet::PageRef ref;
  EXPECT_EQ(reader.pages.Get(kPages, &ref), Error::kDamaged);
}

INSTANTIATE_TEST_SUITE_P(Cuts, PageReaderCutTest,
                         testing::Values(CutCase{"EverythingGone", 0, 0},
                                         CutCase{"HalfBeforeThePass", kPages / 2, 0},
                                         CutCase{"HalfDuringThePass", kPages / 2, kPages / 2 - 100},
                                         CutCase{"LastPageDuringThePass", kPages - 1, 1000}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return std::string(info.param.name);
                         });

// The same over a file on disk cut shorter while a table is open: each row
// reads as it did, or fails with kIo.
TEST(PageReaderTest, FileCutShorterUnderAnOpenTable) {
  TempFolder folder;
  const std::filesystem::path path = folder.Path() / "mail.003";
  WriteGeneratedStore(path, 300, 11, "");
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(jet::Database::Open(jet::OpenFileSource(path.string(), nullptr), jet::OpenOptions(),
                                &database),
            Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"t_emails", &table), Error::kOk);
  std::vector<std::vector<jet::Value>> before;
  ASSERT_EQ(ReadAllRows(*table, &before), Error::kOk);
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  ASSERT_EQ(rows.size(), before.size());

  const uintmax_t size = std::filesystem::file_size(path);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size / 3)), 0);
  size_t failed = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<jet::Value> values;
    const Error error = table->ReadRow(rows[i], &values);
    if (error != Error::kOk) {
      EXPECT_EQ(error, Error::kIo) << i;
      ++failed;
      continue;
    }
    ASSERT_EQ(values.size(), before[i].size());
    for (size_t column = 0; column < values.size(); ++column) {
      EXPECT_EQ(values[column].text, before[i][column].text) << i << "/" << column;
      EXPECT_EQ(values[column].integer, before[i][column].integer) << i << "/" << column;
    }
  }
  EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace jet_test
