#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "migration/KnownRows.h"
#include "migration/UidlList.h"

namespace {

void ExpectLists(const CUidlList& list, const std::vector<std::string>& expected) {
  ASSERT_EQ(list.Size(), expected.size());
  for (size_t n = 0; n < expected.size(); ++n) ASSERT_EQ(list.At(n), expected[n]) << "UIDL " << n;
}

// UIDLs of every shape the list must keep apart: empty ones in a row, NUL
// bytes, repeats, one longer than a block, and enough to fill many blocks.
std::vector<std::string> SampleUidls() {
  std::vector<std::string> uidls = {
      "", "", std::string("a\0b", 3), "a", "a", std::string(CUidlList::kBlockBytes + 7, 'L'), ""};
  std::mt19937 random(5);
  while (uidls.size() < 120000) {
    const size_t length = random() % 5 == 0 ? 0 : 1 + random() % 60;
    uidls.push_back(std::string(length, static_cast<char>('a' + random() % 26)) +
                    std::to_string(uidls.size()));
  }
  return uidls;
}

// Appended, truncated (within a block, at the first UIDL, to nothing) and
// appended again into the memory it kept, the list gives back each UIDL as
// appended.
TEST(UidlListTest, GivesBackEveryUidlThroughGrowthAndTruncation) {
  const std::vector<std::string> sample = SampleUidls();
  CUidlList list;
  std::vector<std::string> held;
  for (const std::string& uidl : sample) {
    list.Append(uidl);
    held.push_back(uidl);
  }
  ExpectLists(list, held);

  for (const size_t keep : {held.size() - 1, held.size() / 2, size_t{6}, size_t{1}, size_t{0}}) {
    list.Truncate(keep);
    held.resize(keep);
    ExpectLists(list, held);
    for (size_t n = keep; n < keep + 5000; ++n) {
      list.Append(sample[n]);
      held.push_back(sample[n]);
    }
    ExpectLists(list, held);
    list.Truncate(keep);
    held.resize(keep);
  }

  for (const std::string& uidl : sample) list.Append(uidl);
  ExpectLists(list, sample);

  list.Clear();
  ExpectLists(list, {});
  list.Append("after clear");
  ExpectLists(list, {"after clear"});
  list.Release();
  ExpectLists(list, {});
  list.Append("after release");
  ExpectLists(list, {"after release"});
}

TEST(UidlListTest, TextsDoNotMoveAsTheListGrows) {
  CUidlList list;
  list.Append("first");
  const std::string_view first = list.At(0);
  for (int n = 0; n < 200000; ++n) list.Append("UID" + std::to_string(n) + "-0123456789abcdef");
  EXPECT_EQ(list.At(0).data(), first.data());
  EXPECT_EQ(first, "first");
}

TEST(UidlListTest, AMovedListTakesTheUidlsAndLeavesAnEmptyOne) {
  CUidlList from;
  for (const char* uidl : {"one", "", "three"}) from.Append(uidl);
  CUidlList to(std::move(from));
  ExpectLists(to, {"one", "", "three"});
  ExpectLists(from, {});  // NOLINT(bugprone-use-after-move): a moved list is empty
  from.Append("again");
  ExpectLists(from, {"again"});
  CUidlList assigned;
  assigned.Append("replaced");
  assigned = std::move(to);
  ExpectLists(assigned, {"one", "", "three"});
}

using Row = std::pair<int64_t, uint32_t>;

std::vector<Row> RowsOf(const CKnownRows& rows) {
  std::vector<Row> seen;
  rows.ForEach([&seen](int64_t id, uint32_t uidl) {
    seen.emplace_back(id, uidl);
    return true;
  });
  return seen;
}

struct KnownRowsCase {
  const char* name;
  std::vector<Row> rows;
};

class KnownRowsTest : public ::testing::TestWithParam<KnownRowsCase> {};

// Every row comes back as appended, and after taking back any number of the
// newest rows (within a run or at its end) the rest do, and rows appended
// after them too.
TEST_P(KnownRowsTest, GivesBackEveryRowAfterAnyTruncation) {
  const std::vector<Row>& rows = GetParam().rows;
  for (size_t keep = 0; keep <= rows.size(); ++keep) {
    CKnownRows known;
    for (const Row& row : rows) known.Append(row.first, row.second);
    ASSERT_EQ(known.Size(), rows.size());
    ASSERT_EQ(RowsOf(known), rows);
    known.Truncate(keep);
    std::vector<Row> expected(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(keep));
    ASSERT_EQ(known.Size(), keep);
    ASSERT_EQ(RowsOf(known), expected) << "keeping " << keep;
    for (size_t n = keep; n < rows.size(); ++n) {
      known.Append(rows[n].first, rows[n].second);
      expected.push_back(rows[n]);
    }
    ASSERT_EQ(RowsOf(known), expected) << "appended again after keeping " << keep;
  }
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownRowsTest,
    ::testing::Values(KnownRowsCase{"OneRun", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}},
                      KnownRowsCase{"RepeatedUidl", {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 3}}},
                      KnownRowsCase{"GapInIds", {{1, 0}, {2, 1}, {10, 2}, {11, 3}}},
                      KnownRowsCase{"IdsGoingDown", {{5, 0}, {4, 1}, {3, 2}}},
                      KnownRowsCase{"UidlIndexesGoingDown", {{1, 3}, {2, 2}, {3, 1}}},
                      KnownRowsCase{"NegativeIds", {{-2, 0}, {-1, 1}, {0, 2}, {1, 3}}},
                      KnownRowsCase{"IdsAtTheEndsOfTheirRange",
                                    {{kMax - 1, 0}, {kMax, 1}, {kMin, 2}, {kMin + 1, 3}}}),
    [](const ::testing::TestParamInfo<KnownRowsCase>& info) { return info.param.name; });

}  // namespace
