#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "migration/BackgroundMailWriter.h"
#include "tests/migration/FakeMailStores.h"

namespace {

MailRecord Record(int32_t id, size_t sourceBytes = 16) {
  MailRecord record;
  record.f_id = id;
  record.f_uidl = "u" + std::to_string(id);
  record.f_mimetext.assign(sourceBytes, static_cast<char>('a' + id % 26));
  return record;
}

// Every record arrives whole and in the order it was handed over, the large
// ones (past the queue's byte limit) among the small ones included.
TEST(BackgroundMailWriterTest, OffersEveryRecordWholeInOrder) {
  FakeTargetStore target;
  const size_t large = CBackgroundMailWriter::kMaxWaitingBytes + 1;
  std::vector<size_t> sizes;
  sizes.reserve(3000);
  for (int32_t id = 0; id < 3000; ++id) sizes.push_back(id % 1000 == 500 ? large : id % 97);
  {
    CBackgroundMailWriter writer(target);
    for (int32_t id = 0; id < 3000; ++id) {
      MailRecord record = Record(id, sizes[static_cast<size_t>(id)]);
      ASSERT_TRUE(writer.Write(std::move(record)));
      // The writer takes the record's text instead of copying it.
      EXPECT_TRUE(record.f_mimetext.empty());  // NOLINT(bugprone-use-after-move)
    }
    writer.Finish();
    EXPECT_EQ(writer.Written(), 3000);
    EXPECT_TRUE(writer.EveryRecordArrived());
  }
  ASSERT_EQ(target.written.size(), 3000u);
  for (int32_t id = 0; id < 3000; ++id) {
    const MailRecord& written = target.written[static_cast<size_t>(id)];
    const MailRecord expected = Record(id, sizes[static_cast<size_t>(id)]);
    ASSERT_EQ(written.f_id, id);
    ASSERT_EQ(written.f_uidl, expected.f_uidl);
    ASSERT_EQ(written.f_mimetext, expected.f_mimetext);
  }
}

// A record refused as present already has arrived; a failed one has not.
TEST(BackgroundMailWriterTest, TellsWhetherEveryRecordArrived) {
  struct Case {
    std::set<std::string> present;
    std::set<std::string> failing;
    int32_t written;
    bool arrived;
  };
  const Case cases[] = {{{}, {}, 3, true}, {{"u1"}, {}, 2, true}, {{}, {"u1"}, 2, false}};
  for (const Case& c : cases) {
    FakeTargetStore target;
    target.presentUidls = c.present;
    target.failingUidls = c.failing;
    CBackgroundMailWriter writer(target);
    for (int32_t id = 0; id < 3; ++id) ASSERT_TRUE(writer.Write(Record(id)));
    writer.Finish();
    EXPECT_EQ(writer.Written(), c.written);
    EXPECT_EQ(writer.EveryRecordArrived(), c.arrived);
  }
}

// A write that throws ends the writing: nothing handed over later is offered.
TEST(BackgroundMailWriterTest, AWriteThatThrowsEndsTheWriting) {
  FakeTargetStore target;
  target.throwAtWrite = 2;
  CBackgroundMailWriter writer(target);
  for (int32_t id = 0; id < 50; ++id) {
    if (!writer.Write(Record(id))) break;
  }
  writer.Finish();
  EXPECT_EQ(writer.Written(), 2);
  EXPECT_FALSE(writer.EveryRecordArrived());
  EXPECT_EQ(target.writeCalls, 3);
}

// A target whose first WriteMail waits until the test lets it go.
class StalledTarget : public FakeTargetStore {
 public:
  std::promise<void> release;
  bool WriteMail(const MailRecord& record) override {
    if (writeCalls == 0) m_released.wait();
    return FakeTargetStore::WriteMail(record);
  }

 private:
  std::shared_future<void> m_released = release.get_future().share();
};

struct BoundCase {
  const char* name;
  size_t sourceBytes;
  // The records that may wait...
  int waiting;
  // ...and those of the batch the writing thread holds, the one being
  // written among them (none yet when the queue fills before the thread,
  // woken for a batch, takes one).
  int batch;
};

class BackgroundMailWriterBound : public ::testing::TestWithParam<BoundCase> {};

// While the target is stalled, Write blocks once the queue is full: the
// records the caller holds on to stay bounded, by count and by bytes.
TEST_P(BackgroundMailWriterBound, WriteBlocksWhileTheQueueIsFull) {
  const BoundCase& c = GetParam();
  const int records = c.waiting + c.batch + 10;
  StalledTarget target;
  CBackgroundMailWriter writer(target);
  std::atomic<int> handed{0};
  std::thread producer([&] {
    for (int32_t id = 0; id < records; ++id) {
      if (!writer.Write(Record(id, c.sourceBytes))) return;
      ++handed;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (handed.load() < c.waiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(handed.load(), c.waiting + c.batch);
  EXPECT_GE(handed.load(), c.waiting);
  target.release.set_value();
  producer.join();
  writer.Finish();
  EXPECT_EQ(writer.Written(), records);
  ASSERT_EQ(target.written.size(), static_cast<size_t>(records));
  EXPECT_EQ(target.written.back().f_id, records - 1);
}

constexpr size_t kQuarterLimit = CBackgroundMailWriter::kMaxWaitingBytes / 4;

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundMailWriterBound,
    ::testing::Values(BoundCase{"SmallRecords", 16,
                                static_cast<int>(CBackgroundMailWriter::kMaxWaitingRecords),
                                static_cast<int>(CBackgroundMailWriter::kWakeRecords)},
                      // Four of them, with their UIDLs, just fit in; a batch
                      // ends once it holds kWakeBytes: at the third.
                      BoundCase{"QuarterLimitRecords", kQuarterLimit - 16, 4, 3},
                      BoundCase{"RecordsPastTheByteLimit", 5 * kQuarterLimit, 1, 1}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

}  // namespace
